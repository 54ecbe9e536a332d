// src/shell/gtk/drop_target.cpp — native drag and drop of files onto the web view.
#include "shell/gtk/drop_target.h"

#include "boundary.h"
#include "lib/utf8.h"

namespace shell::gtk {
namespace {

// Turns GTK's drag signals on the web view into enter, over, leave and drop events for a single
// sink. The first motion opens a drag by setting inside_; a leave is only parked as an idle
// source, which a later motion or drop cancels. A drop requests the URI list, and the data handler
// turns that list into paths and ends the drag through finish_drop. attach() has to come first,
// since it sets the sink and connects the handlers.
constexpr const char *kUriList = "text/uri-list";

// The local paths among the dropped addresses, as text; other addresses are left out.
std::vector<std::string> paths_from_uris(char **uris) {
  std::vector<std::string> paths;
  for (char **uri = uris; uri && *uri; ++uri) {
    char *hostname = nullptr;
    char *filename = g_filename_from_uri(*uri, &hostname, nullptr);
    const bool local = filename && (!hostname || g_strcmp0(hostname, "localhost") == 0);
    if (local) paths.push_back(host::lossy_utf8(filename));
    g_free(filename);
    g_free(hostname);
  }
  return paths;
}

void block_handlers(gpointer instance, const char *signal) {
  const guint id = g_signal_lookup(signal, G_OBJECT_TYPE(instance));
  // The loop ends because each handler it finds is blocked, and the mask then no longer matches
  // it.
  while (const gulong handler = g_signal_handler_find(
             instance, static_cast<GSignalMatchType>(G_SIGNAL_MATCH_ID | G_SIGNAL_MATCH_UNBLOCKED), id, 0, nullptr,
             nullptr, nullptr)) {
    g_signal_handler_block(instance, handler);
  }
}

}  // namespace

DropTarget::~DropTarget() {
  if (pending_leave_) g_source_remove(pending_leave_);
}

void DropTarget::attach(WebKitWebView *view, Sink sink) {
  sink_ = std::move(sink);
  // Blocking comes before our own connects below; the other way round, the loop would silence
  // these handlers too.
  for (const char *signal : {"drag-motion", "drag-leave", "drag-drop", "drag-data-received"}) {
    block_handlers(view, signal);
  }
  static const GtkTargetEntry targets[] = {{const_cast<gchar *>(kUriList), 0, 0}};
  // With no default flags GTK answers nothing by itself, so the handlers must set the drag status,
  // request the data and finish the drag.
  gtk_drag_dest_set(GTK_WIDGET(view), static_cast<GtkDestDefaults>(0), targets, G_N_ELEMENTS(targets),
                    static_cast<GdkDragAction>(GDK_ACTION_COPY | GDK_ACTION_MOVE | GDK_ACTION_LINK));
  g_signal_connect(view, "drag-motion", G_CALLBACK(on_motion), this);
  g_signal_connect(view, "drag-leave", G_CALLBACK(on_leave), this);
  g_signal_connect(view, "drag-drop", G_CALLBACK(on_drop), this);
  g_signal_connect(view, "drag-data-received", G_CALLBACK(on_data), this);
}

void DropTarget::report(const char *kind) { sink_({{"kind", kind}}); }

gboolean DropTarget::on_motion(GtkWidget *widget, GdkDragContext *context, gint, gint, guint time, DropTarget *self) {
  // Drags of anything but files (text, or an image from the page itself) are not ours.
  if (gtk_drag_dest_find_target(widget, context, nullptr) == GDK_NONE) {
    gdk_drag_status(context, static_cast<GdkDragAction>(0), time);
    return FALSE;
  }
  // A motion after a leave means the drag is still here: the page sees neither that leave nor a
  // second enter.
  if (self->pending_leave_) {
    g_source_remove(self->pending_leave_);
    self->pending_leave_ = 0;
  }
  if (!self->inside_) {
    self->inside_ = true;
    self->report(boundary::drag_kinds::enter);
  }
  self->report(boundary::drag_kinds::over);
  gdk_drag_status(context, GDK_ACTION_COPY, time);
  return TRUE;
}

void DropTarget::on_leave(GtkWidget *, GdkDragContext *, guint, DropTarget *self) {
  if (!self->inside_ || self->pending_leave_) return;
  // GTK sends a leave right before every drop; only a leave that no drop follows is reported.
  self->pending_leave_ = g_idle_add(+[](gpointer data) {
    auto *target = static_cast<DropTarget *>(data);
    // Returning G_SOURCE_REMOVE ends this source, so the id is forgotten first and nobody removes
    // it later.
    target->pending_leave_ = 0;
    target->inside_ = false;
    target->report(boundary::drag_kinds::leave);
    return G_SOURCE_REMOVE;
  }, self);
}

gboolean DropTarget::on_drop(GtkWidget *widget, GdkDragContext *context, gint, gint, guint time, DropTarget *self) {
  // Without this the parked leave could reach the page in the middle of the drop.
  if (self->pending_leave_) {
    g_source_remove(self->pending_leave_);
    self->pending_leave_ = 0;
  }
  const GdkAtom target = gtk_drag_dest_find_target(widget, context, nullptr);
  if (target == GDK_NONE) {
    gtk_drag_finish(context, FALSE, FALSE, time);
    self->finish_drop({});
    return TRUE;
  }
  // The data arrives through on_data, which finishes the drag; TRUE only claims the drop.
  gtk_drag_get_data(widget, context, target, time);
  return TRUE;
}

void DropTarget::on_data(GtkWidget *, GdkDragContext *context, gint, gint, GtkSelectionData *data, guint, guint time,
                         DropTarget *self) {
  // Null when the data holds no URIs; that yields no paths, a failed drag and a leave for the
  // page.
  char **uris = gtk_selection_data_get_uris(data);
  const auto paths = paths_from_uris(uris);
  g_strfreev(uris);
  gtk_drag_finish(context, !paths.empty(), FALSE, time);
  self->finish_drop(paths);
}

void DropTarget::finish_drop(const std::vector<std::string> &paths) {
  inside_ = false;
  if (paths.empty()) {
    report(boundary::drag_kinds::leave);
    return;
  }
  sink_({{"kind", boundary::drag_kinds::drop}, {"paths", paths}});
}

void DropTarget::drop(const std::vector<std::string> &paths) {
  if (!inside_) {
    inside_ = true;
    report(boundary::drag_kinds::enter);
  }
  report(boundary::drag_kinds::over);
  finish_drop(paths);
}

}  // namespace shell::gtk
