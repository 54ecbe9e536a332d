// src/shell/gtk/open_dialog.h — the native open dialog for PDF files or one folder.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <gtk/gtk.h>
#include <nlohmann/json.hpp>

namespace shell::gtk {

class OpenDialog {
 public:
  enum class Kind { Files, Folder };
  // Files: an array of paths; Folder: one path; null when cancelled.
  using Done = std::function<void(nlohmann::json result)>;

  OpenDialog() = default;
  OpenDialog(const OpenDialog &) = delete;
  OpenDialog &operator=(const OpenDialog &) = delete;
  ~OpenDialog();

  // Shows the dialog; false (and done is not called) while another one is open.
  bool open(Kind kind, GtkWindow *parent, Done done);

  // Automation: the next open() answers with these paths (null: cancelled) without a dialog.
  void answer_next(std::optional<std::vector<std::string>> paths) { next_answer_ = std::move(paths); }

 private:
  static void on_response(GtkNativeDialog *dialog, gint response, OpenDialog *self);
  nlohmann::json result(std::optional<std::vector<std::string>> paths) const;

  GtkFileChooserNative *dialog_ = nullptr;
  Kind kind_ = Kind::Files;
  Done done_;
  std::optional<std::optional<std::vector<std::string>>> next_answer_;
};

}  // namespace shell::gtk
