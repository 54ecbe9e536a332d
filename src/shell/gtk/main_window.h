// src/shell/gtk/main_window.h — the application's one window: a GtkWindow holding the web view
// with the page, sized and coloured from the configuration, that lets nothing but the page's own
// origin run in it and asks the page before it closes.
#pragma once

#include <functional>
#include <string>

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include "shell/app.h"
#include "shell/gtk/drop_target.h"
#include "shell/gtk/page_events.h"

namespace shell::gtk {

class MainWindow final : public Window {
 public:
  // Creates and shows the window on the page; on_destroyed runs when the window has gone.
  MainWindow(const Config &config, WebKitWebContext *context, PageEvents &events, bool automation,
             std::function<void()> on_destroyed);
  ~MainWindow() override;

  void unminimize() override;
  void focus() override;

  GtkWindow *gtk_window() const { return window_; }
  WebKitWebView *view() const { return view_; }
  bool alive() const { return window_ != nullptr; }

  void set_title(const std::string &title);
  bool fullscreen() const { return fullscreen_; }
  void set_fullscreen(bool on);
  // Closes the window at once, without asking the page.
  void destroy();
  // Closes the window the way the user does, through the page's close hook.
  void request_close();
  DropTarget &drops() { return drops_; }

 private:
  static gboolean on_delete(GtkWidget *widget, GdkEvent *event, MainWindow *self);
  static gboolean on_state(GtkWidget *widget, GdkEventWindowState *event, MainWindow *self);
  static gboolean on_decide_policy(WebKitWebView *view, WebKitPolicyDecision *decision,
                                   WebKitPolicyDecisionType type, MainWindow *self);
  static void on_destroy(GtkWidget *widget, MainWindow *self);

  PageEvents &events_;
  std::function<void()> on_destroyed_;
  GtkWindow *window_ = nullptr;
  WebKitWebView *view_ = nullptr;
  DropTarget drops_;
  bool fullscreen_ = false;
  bool closing_ = false;
  guint close_timeout_ = 0;
  gint64 last_reload_ = 0;
};

}  // namespace shell::gtk
