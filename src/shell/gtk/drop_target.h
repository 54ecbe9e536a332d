// src/shell/gtk/drop_target.h — files dragged onto the web view, reported to the page as
// enter / over / leave / drop events with the dropped paths. WebKit's own drop handling is
// switched off: it would give the page no paths.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>
#include <webkit2/webkit2.h>

namespace shell::gtk {

class DropTarget {
 public:
  using Sink = std::function<void(const nlohmann::json &event)>;

  DropTarget() = default;
  DropTarget(const DropTarget &) = delete;
  DropTarget &operator=(const DropTarget &) = delete;
  ~DropTarget();

  void attach(WebKitWebView *view, Sink sink);

  // Reports a drop of these paths exactly as a real one (enter, over, drop); a drop without
  // paths ends as a leave.
  void drop(const std::vector<std::string> &paths);

 private:
  static gboolean on_motion(GtkWidget *widget, GdkDragContext *context, gint x, gint y, guint time, DropTarget *self);
  static void on_leave(GtkWidget *widget, GdkDragContext *context, guint time, DropTarget *self);
  static gboolean on_drop(GtkWidget *widget, GdkDragContext *context, gint x, gint y, guint time, DropTarget *self);
  static void on_data(GtkWidget *widget, GdkDragContext *context, gint x, gint y, GtkSelectionData *data,
                      guint info, guint time, DropTarget *self);
  void report(const char *kind);
  void finish_drop(const std::vector<std::string> &paths);

  Sink sink_;
  bool inside_ = false;
  guint pending_leave_ = 0;
};

}  // namespace shell::gtk
