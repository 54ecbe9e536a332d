// src/shell/gtk/automation.h — being driven by WebKitWebDriver in end-to-end tests. Only with
// CHAEKPYEOLCHIM_AUTOMATION=1 in the environment (every command-line argument is a file to open,
// so no option can ask for it); without it none of this exists.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include <webkit2/webkit2.h>

namespace shell::gtk {

bool automation_requested();

// Lets the driver start a session on this context; the session's browsing context is the main
// view. The process ends with the driver that started it.
void accept_automation(WebKitWebContext *context, const std::string &browser_name, const std::string &version,
                       std::function<WebKitWebView *()> main_view);

// Puts a touchpad pinch at (x, y) of the widget into GTK's event handling, as the touchpad would:
// a beginning, one update for each of scales (against the beginning), an end.
void put_touchpad_pinch(GtkWidget *widget, double x, double y, const std::vector<double> &scales);

}  // namespace shell::gtk
