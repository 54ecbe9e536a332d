// src/shell/gtk/main_window.cpp — the main window and the policies of its web view.
#include "shell/gtk/main_window.h"

#include <cstdio>
#include <string_view>

#include "boundary.h"
#include "shell/gtk/gtk_app.h"
#include "shell/gtk/touchpad_pinch.h"
#include "shell/packaged_files.h"

namespace shell::gtk {
namespace {

// How long a close waits for the page's hook; a page that hangs or failed must not keep the
// window open for ever.
constexpr guint kCloseHookTimeoutMs = 5000;

bool is_page_address(std::string_view uri) {
  return uri.starts_with(std::string(kPageOrigin) + "/") || uri == kPageOrigin;
}

// Colours both the window and the view, so the same shade shows wherever the page has not painted.
// Red 255, green 128, blue 0 becomes #ff8000 for the window, which ignores alpha; the view gets
// the components as fractions, with 255 as 1.0.
void set_background(GtkWindow *window, WebKitWebView *view, Rgba colour) {
  char css[96];
  std::snprintf(css, sizeof css, "window { background-color: #%02x%02x%02x; }", colour.red, colour.green, colour.blue);
  GtkCssProvider *provider = gtk_css_provider_new();
  gtk_css_provider_load_from_data(provider, css, -1, nullptr);
  gtk_style_context_add_provider(gtk_widget_get_style_context(GTK_WIDGET(window)), GTK_STYLE_PROVIDER(provider),
                                 GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
  // The style context holds its own reference, so the provider stays in effect.
  g_object_unref(provider);
  const GdkRGBA rgba{colour.red / 255.0, colour.green / 255.0, colour.blue / 255.0, colour.alpha / 255.0};
  webkit_web_view_set_background_color(view, &rgba);
}

void set_icon(GtkWindow *window) {
  const auto png = window_icon_png();
  // The stream reads the bytes in place without copying, so png has to stay alive until the stream
  // is released below. An image that cannot be decoded just leaves the window without this icon.
  GInputStream *stream = g_memory_input_stream_new_from_data(png.data(), static_cast<gssize>(png.size()), nullptr);
  if (GdkPixbuf *icon = gdk_pixbuf_new_from_stream(stream, nullptr, nullptr)) {
    gtk_window_set_default_icon(icon);
    gtk_window_set_icon(window, icon);
    g_object_unref(icon);
  }
  g_object_unref(stream);
}

// The caller owns the returned settings and releases them once the view holds its own reference.
WebKitSettings *page_settings(bool automation) {
  WebKitSettings *settings = webkit_settings_new();
  webkit_settings_set_javascript_can_open_windows_automatically(settings, FALSE);
  webkit_settings_set_enable_back_forward_navigation_gestures(settings, FALSE);
  // Pages are shown smaller than they are rendered. An accelerated canvas is scaled by the
  // compositor without mipmaps, which drops thin strokes of small text; a canvas painted by the CPU
  // is scaled with proper filtering (and page turns measured no slower).
  webkit_settings_set_enable_2d_canvas_acceleration(settings, FALSE);
#ifdef CHAEKPYEOLCHIM_DEV_SERVER_URL
  webkit_settings_set_enable_developer_extras(settings, TRUE);
#endif
  // Tests read the page's console in the driver's log.
  webkit_settings_set_enable_write_console_messages_to_stdout(settings, automation);
  return settings;
}

// The page asks for nothing beyond the shell's own operations: every permission, file input,
// print and script dialog is refused.
void refuse_page_requests(WebKitWebView *view) {
  // Returning TRUE in these handlers tells WebKit the request is dealt with, which keeps its
  // default handling, such as a dialog of its own, from appearing.
  g_signal_connect(view, "permission-request", G_CALLBACK(+[](WebKitWebView *, WebKitPermissionRequest *request) {
                     webkit_permission_request_deny(request);
                     return TRUE;
                   }),
                   nullptr);
  g_signal_connect(view, "run-file-chooser", G_CALLBACK(+[](WebKitWebView *, WebKitFileChooserRequest *request) {
                     webkit_file_chooser_request_cancel(request);
                     return TRUE;
                   }),
                   nullptr);
  g_signal_connect(view, "print", G_CALLBACK(+[](WebKitWebView *, WebKitPrintOperation *) { return TRUE; }), nullptr);
  g_signal_connect(view, "script-dialog", G_CALLBACK(+[](WebKitWebView *, WebKitScriptDialog *dialog) {
                     // A page may leave without asking; nothing is confirmed on its behalf.
                     const auto type = webkit_script_dialog_get_dialog_type(dialog);
                     // The two kinds are answered in opposite ways: leaving the page is allowed,
                     // while confirm() returns false to the script. Alerts and prompts match
                     // neither branch and end with no answer set.
                     if (type == WEBKIT_SCRIPT_DIALOG_BEFORE_UNLOAD_CONFIRM) {
                       webkit_script_dialog_confirm_set_confirmed(dialog, TRUE);
                     } else if (type == WEBKIT_SCRIPT_DIALOG_CONFIRM) {
                       webkit_script_dialog_confirm_set_confirmed(dialog, FALSE);
                     }
                     return TRUE;
                   }),
                   nullptr);
#ifndef CHAEKPYEOLCHIM_DEV_SERVER_URL
  // Left out of development builds, where the menu gives access to the developer tools enabled in
  // page_settings.
  g_signal_connect(view, "context-menu", G_CALLBACK(+[](WebKitWebView *, WebKitContextMenu *, GdkEvent *,
                                                        WebKitHitTestResult *) { return TRUE; }),
                   nullptr);
#endif
}

}  // namespace

// Builds the window and the view, connects every handler and only then loads the page, so that the
// first navigation already passes through on_decide_policy.
MainWindow::MainWindow(const Config &config, WebKitWebContext *context, PageEvents &events, bool automation,
                       std::function<void()> on_destroyed)
    : events_(events), on_destroyed_(std::move(on_destroyed)) {
  const WindowConfig &settings = config.window;
  window_ = GTK_WINDOW(gtk_window_new(GTK_WINDOW_TOPLEVEL));
  gtk_window_set_title(window_, settings.title.c_str());
  gtk_window_set_default_size(window_, settings.width, settings.height);
  gtk_window_set_position(window_, GTK_WIN_POS_CENTER);
  GdkGeometry hints{};
  hints.min_width = settings.min_width;
  hints.min_height = settings.min_height;
  // The mask limits the hints to the minimum size; the zeroed fields of the struct are ignored.
  gtk_window_set_geometry_hints(window_, nullptr, &hints, GDK_HINT_MIN_SIZE);
  set_icon(window_);

  WebKitUserContentManager *content = webkit_user_content_manager_new();
  WebKitSettings *web_settings = page_settings(automation);
  // Created through g_object_new because the context, the content manager and the automation flag
  // can only be set during construction.
  view_ = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context, "user-content-manager", content,
                                       "settings", web_settings, "is-controlled-by-automation", automation, nullptr));
  g_object_unref(web_settings);
  set_background(window_, view_, settings.background);
  gtk_container_add(GTK_CONTAINER(window_), GTK_WIDGET(view_));

  // The content manager is released only after attach has used it; from then on the view's
  // reference keeps it alive.
  events_.attach(view_, content);
  g_object_unref(content);
  if (settings.file_drop) {
    // Drag signals arrive on the main thread, so the event goes straight to events_ without a
    // post.
    drops_.attach(view_, [this](const nlohmann::json &event) { events_.emit(std::string(boundary::events::drag_drop), event); });
  }
  claim_touchpad_pinch(view_, [this](const nlohmann::json &pinch) { events_.emit(std::string(boundary::events::touchpad_pinch), pinch); });
  refuse_page_requests(view_);
  g_signal_connect(view_, "decide-policy", G_CALLBACK(on_decide_policy), this);
  // A crashed page is loaded again, unless it crashed again right after loading.
  g_signal_connect(view_, "web-process-terminated",
                   G_CALLBACK(+[](WebKitWebView *view, WebKitWebProcessTerminationReason reason, MainWindow *self) {
                     // A monotonic clock keeps changes of the system time out of the interval.
                     // After a reload at 100 s, a crash at 104 s is left alone, while one at 111 s
                     // loads the page again. A process ended through the API is not a crash and is
                     // never reloaded here.
                     const gint64 now = g_get_monotonic_time();
                     if (reason == WEBKIT_WEB_PROCESS_TERMINATED_BY_API || now - self->last_reload_ < 10 * G_USEC_PER_SEC) {
                       return;
                     }
                     self->last_reload_ = now;
                     webkit_web_view_load_uri(view, std::string(kPageUrl).c_str());
                   }),
                   this);
  // window.close() from the page, or the automation session closing its browsing context.
  g_signal_connect_swapped(view_, "close", G_CALLBACK(+[](MainWindow *self) { self->destroy(); }), this);
  g_signal_connect(window_, "delete-event", G_CALLBACK(on_delete), this);
  g_signal_connect(window_, "window-state-event", G_CALLBACK(on_state), this);
  g_signal_connect(window_, "destroy", G_CALLBACK(on_destroy), this);

  // The temporary string supplies the terminating null that a string_view does not promise, and it
  // lives until the call returns.
  webkit_web_view_load_uri(view_, std::string(kPageUrl).c_str());
  // Requested before the window is shown, so that it can appear maximized from the start.
  if (settings.maximized) gtk_window_maximize(window_);
  gtk_widget_show_all(GTK_WIDGET(window_));
  gtk_window_present(window_);
}

// The handlers are disconnected before the widget is destroyed, so on_destroy neither runs on a
// dying object nor reports the window as closed by the user. That is why the timeout has to be
// removed here as well. After an earlier close window_ is null and nothing is left to do.
MainWindow::~MainWindow() {
  if (close_timeout_) g_source_remove(close_timeout_);
  if (window_) {
    g_signal_handlers_disconnect_by_data(window_, this);
    gtk_widget_destroy(GTK_WIDGET(window_));
  }
}

// Like the other window calls below, this does nothing once on_destroy has cleared window_.
void MainWindow::unminimize() {
  if (window_) gtk_window_deiconify(window_);
}

void MainWindow::focus() {
  if (window_) gtk_window_present(window_);
}

void MainWindow::set_title(const std::string &title) {
  if (window_) gtk_window_set_title(window_, title.c_str());
}

// Only asks the window manager; fullscreen_ changes later, when on_state receives the new state.
void MainWindow::set_fullscreen(bool on) {
  if (!window_) return;
  if (on) {
    gtk_window_fullscreen(window_);
  } else {
    gtk_window_unfullscreen(window_);
  }
}

// Emits the destroy signal, whose handler clears window_, so a second call has no effect.
void MainWindow::destroy() {
  if (window_) gtk_widget_destroy(GTK_WIDGET(window_));
}

// Takes the same way as the window's close button, through on_delete and the page's hook, where
// destroy() skips both.
void MainWindow::request_close() {
  if (window_) gtk_window_close(window_);
}

// Returns TRUE in every case so that GTK does not destroy the window itself; destroy() does that
// later, on the page's request, after the timeout, or at once when there is no hook. closing_
// swallows further close attempts meanwhile, so the hook is asked once and only one timer runs.
gboolean MainWindow::on_delete(GtkWidget *, GdkEvent *, MainWindow *self) {
  if (self->closing_) return TRUE;
  self->closing_ = true;
  self->close_timeout_ = g_timeout_add(kCloseHookTimeoutMs, +[](gpointer data) {
    auto *window = static_cast<MainWindow *>(data);
    // Cleared before destroy(), because on_destroy would otherwise remove the very source that is
    // running.
    window->close_timeout_ = 0;
    std::fputs("책펼침: 페이지가 닫기 요청에 답하지 않아 창을 닫습니다\n", stderr);
    window->destroy();
    return G_SOURCE_REMOVE;
  }, self);
  // The hook ends with the page's destroy request; without a hook the window closes now.
  self->events_.request_close([self](bool started) {
    // Destroying the window here also cancels the timer set above, through on_destroy.
    if (!started) self->destroy();
  });
  return TRUE;
}

gboolean MainWindow::on_state(GtkWidget *, GdkEventWindowState *event, MainWindow *self) {
  // The event carries the complete new state, so the flag is also right when the window manager
  // changes it. FALSE lets other handlers see the event.
  self->fullscreen_ = (event->new_window_state & GDK_WINDOW_STATE_FULLSCREEN) != 0;
  return FALSE;
}

gboolean MainWindow::on_decide_policy(WebKitWebView *, WebKitPolicyDecision *decision, WebKitPolicyDecisionType type,
                                      MainWindow *) {
  switch (type) {
    case WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION: {
      auto *action = webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
      const char *uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
      // A request without an address is treated like a foreign one and blocked.
      if (uri && is_page_address(uri)) {
        webkit_policy_decision_use(decision);
      } else {
        std::fprintf(stderr, "책펼침: 페이지 밖으로 가는 탐색을 막았습니다: %s\n", uri ? uri : "");
        webkit_policy_decision_ignore(decision);
      }
      return TRUE;
    }
    // window.open and links that target a new window therefore open nothing, even for the page's
    // own addresses.
    case WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION:
      webkit_policy_decision_ignore(decision);
      return TRUE;
    case WEBKIT_POLICY_DECISION_TYPE_RESPONSE:
      // Nothing is ever downloaded.
      if (!webkit_response_policy_decision_is_mime_type_supported(WEBKIT_RESPONSE_POLICY_DECISION(decision))) {
        webkit_policy_decision_ignore(decision);
        return TRUE;
      }
      // FALSE leaves a type WebKit can show to its default decision.
      return FALSE;
  }
  return FALSE;
}

// Runs for every way the window can go, except through the destructor. The pointers are cleared
// first so that later calls see no window, and the timer is removed because it would fire for a
// window that is gone. The callback comes last, as it ends the main loop.
void MainWindow::on_destroy(GtkWidget *, MainWindow *self) {
  self->window_ = nullptr;
  self->view_ = nullptr;
  if (self->close_timeout_) {
    g_source_remove(self->close_timeout_);
    self->close_timeout_ = 0;
  }
  self->on_destroyed_();
}

}  // namespace shell::gtk
