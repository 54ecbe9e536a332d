// src/shell/gtk/automation.cpp — the automation session's hooks.
#include "shell/gtk/automation.h"

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <sys/prctl.h>
#include <unistd.h>

namespace shell::gtk {
namespace {

struct Session {
  std::string browser_name;
  std::string version;
  std::function<WebKitWebView *()> main_view;
};

void on_automation_started(WebKitWebContext *, WebKitAutomationSession *session, Session *self) {
  WebKitApplicationInfo *info = webkit_application_info_new();
  webkit_application_info_set_name(info, self->browser_name.c_str());
  unsigned major = 0, minor = 0, micro = 0;
  // Parts that do not parse keep their zero: "1.4" becomes 1, 4, 0.
  std::sscanf(self->version.c_str(), "%u.%u.%u", &major, &minor, &micro);
  webkit_application_info_set_version(info, major, minor, micro);
  webkit_automation_session_set_application_info(session, info);
  webkit_application_info_unref(info);
  // Answers the driver's request for a view with the one main_view returns instead of creating
  // another. The Session is only borrowed here.
  g_signal_connect(session, "create-web-view",
                   G_CALLBACK(+[](WebKitAutomationSession *, Session *self) { return self->main_view(); }), self);
}

}  // namespace

bool automation_requested() {
  const char *value = std::getenv("CHAEKPYEOLCHIM_AUTOMATION");
  return value && std::strcmp(value, "1") == 0;
}

void accept_automation(WebKitWebContext *context, const std::string &browser_name, const std::string &version,
                       std::function<WebKitWebView *()> main_view) {
  // A test that dies must not leave windows behind.
  prctl(PR_SET_PDEATHSIG, SIGTERM);
  // The parent may have died before prctl took effect, and then no signal will come. Parent id 1
  // means the process is already orphaned, so it ends itself.
  if (getppid() == 1) std::_Exit(EXIT_FAILURE);
  webkit_web_context_set_automation_allowed(context, TRUE);
  auto *session = new Session{browser_name, version, std::move(main_view)};
  // The connection owns the Session: the closure's destroy callback frees it once the handler is
  // disconnected or the context is finalized, so nothing else may delete it.
  g_signal_connect_data(context, "automation-started", G_CALLBACK(on_automation_started), session,
                        [](gpointer data, GClosure *) { delete static_cast<Session *>(data); },
                        static_cast<GConnectFlags>(0));
}

void put_touchpad_pinch(GtkWidget *widget, double x, double y, const std::vector<double> &scales) {
  GdkWindow *window = gtk_widget_get_window(widget);
  // A widget that is not realized has no GdkWindow; no event is sent then.
  if (!window) return;
  GdkDevice *pointer = gdk_seat_get_pointer(gdk_display_get_default_seat(gtk_widget_get_display(widget)));
  auto put = [&](GdkTouchpadGesturePhase phase, double scale) {
    GdkEvent *event = gdk_event_new(GDK_TOUCHPAD_PINCH);
    auto &pinch = event->touchpad_pinch;
    // gdk_event_free releases the event's window, so the event needs a reference of its own.
    pinch.window = GDK_WINDOW(g_object_ref(window));
    pinch.phase = phase;
    pinch.n_fingers = 2;
    pinch.time = GDK_CURRENT_TIME;
    pinch.x = x;
    pinch.y = y;
    pinch.scale = scale;
    int root_x = 0, root_y = 0;
    gdk_window_get_root_coords(window, static_cast<int>(x), static_cast<int>(y), &root_x, &root_y);
    pinch.x_root = root_x;
    pinch.y_root = root_y;
    gdk_event_set_device(event, pointer);
    gdk_event_set_source_device(event, pointer);
    gtk_main_do_event(event);
    gdk_event_free(event);
  };
  // The scales are totals, not steps: 1.2 and 1.5 send a beginning at 1, updates at 1.2 and 1.5,
  // and an end at 1.5. An empty list sends a beginning and an end, both at 1.
  put(GDK_TOUCHPAD_GESTURE_PHASE_BEGIN, 1);
  for (const double scale : scales) put(GDK_TOUCHPAD_GESTURE_PHASE_UPDATE, scale);
  put(GDK_TOUCHPAD_GESTURE_PHASE_END, scales.empty() ? 1 : scales.back());
}

}  // namespace shell::gtk
