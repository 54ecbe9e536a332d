// src/shell/gtk/touchpad_pinch.cpp — claiming touchpad pinches for the page.
#include "shell/gtk/touchpad_pinch.h"

#include "boundary.h"

namespace shell::gtk {
namespace {

using Sink = std::function<void(const nlohmann::json &)>;

// A cancelled gesture and a value outside the enum both end at the last return, so the page gets a
// phase name it knows in every case.
const char *phase_name(GdkTouchpadGesturePhase phase) {
  switch (phase) {
    case GDK_TOUCHPAD_GESTURE_PHASE_BEGIN:
      return boundary::pinch_phases::begin;
    case GDK_TOUCHPAD_GESTURE_PHASE_UPDATE:
      return boundary::pinch_phases::update;
    case GDK_TOUCHPAD_GESTURE_PHASE_END:
      return boundary::pinch_phases::end;
    case GDK_TOUCHPAD_GESTURE_PHASE_CANCEL:
      break;
  }
  return boundary::pinch_phases::cancel;
}

// This runs for every event of the view, so whatever is not a pinch must be passed on, or the page
// would lose its other input.
gboolean on_event(GtkWidget *, GdkEvent *event, Sink *to_page) {
  if (event->type != GDK_TOUCHPAD_PINCH) return GDK_EVENT_PROPAGATE;
  const GdkEventTouchpadPinch &pinch = event->touchpad_pinch;
  (*to_page)({{"phase", phase_name(static_cast<GdkTouchpadGesturePhase>(pinch.phase))},
              {"scale", pinch.scale},
              {"x", pinch.x},
              {"y", pinch.y}});
  // Stopped here, WebKit's handler (the class handler of this signal) never sees it.
  return GDK_EVENT_STOP;
}

}  // namespace

// The Sink on the heap belongs to the signal connection, which deletes it when the handler is
// disconnected or the view goes away. Flags of 0 leave out G_CONNECT_AFTER, so on_event runs
// before the class handler and can stop the event.
void claim_touchpad_pinch(WebKitWebView *view, std::function<void(const nlohmann::json &pinch)> to_page) {
  g_signal_connect_data(view, "event", G_CALLBACK(on_event), new Sink(std::move(to_page)),
                        [](gpointer data, GClosure *) { delete static_cast<Sink *>(data); },
                        static_cast<GConnectFlags>(0));
}

}  // namespace shell::gtk
