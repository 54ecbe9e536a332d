// src/shell/gtk/touchpad_pinch.h — a touchpad pinch over the web view zooms the book, not the page.
// WebKitGTK's own handler of GDK_TOUCHPAD_PINCH magnifies the whole page and the page never hears of
// the gesture; this takes the pinch before that handler and hands it to the page instead.
#pragma once

#include <functional>

#include <nlohmann/json.hpp>
#include <webkit2/webkit2.h>

namespace shell::gtk {

// Every touchpad pinch over the view goes to to_page as {phase, scale, x, y}: phase "begin",
// "update", "end" or "cancel"; scale the fingers' distance against the beginning of the gesture;
// x and y the pointer in the view, in CSS pixels of the page.
void claim_touchpad_pinch(WebKitWebView *view, std::function<void(const nlohmann::json &pinch)> to_page);

}  // namespace shell::gtk
