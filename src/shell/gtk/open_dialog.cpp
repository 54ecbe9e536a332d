// src/shell/gtk/open_dialog.cpp — GtkFileChooserNative, shown without blocking the event loop.
#include "shell/gtk/open_dialog.h"

#include "lib/utf8.h"

namespace shell::gtk {

// A non-null dialog_ means the dialog is still showing. The handler is disconnected first so that
// on_response cannot run with a dead self; done_ is then dropped without being called.
OpenDialog::~OpenDialog() {
  if (dialog_) {
    g_signal_handlers_disconnect_by_data(dialog_, this);
    gtk_native_dialog_destroy(GTK_NATIVE_DIALOG(dialog_));
    g_object_unref(dialog_);
  }
}

bool OpenDialog::open(Kind kind, GtkWindow *parent, Done done) {
  if (dialog_) return false;
  // The outer optional says whether an answer is queued, the inner one whether it holds paths or a
  // cancel. It is cleared before done runs, so it serves one open() only, and done is called
  // before open() returns.
  if (next_answer_) {
    auto answer = std::move(*next_answer_);
    next_answer_.reset();
    kind_ = kind;
    done(result(std::move(answer)));
    return true;
  }
  kind_ = kind;
  done_ = std::move(done);
  const bool files = kind == Kind::Files;
  dialog_ = gtk_file_chooser_native_new(files ? "PDF 파일 선택" : "폴더 선택", parent,
                                        files ? GTK_FILE_CHOOSER_ACTION_OPEN : GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER,
                                        "열기", "취소");
  GtkFileChooser *chooser = GTK_FILE_CHOOSER(dialog_);
  if (files) {
    gtk_file_chooser_set_select_multiple(chooser, TRUE);
    GtkFileFilter *filter = gtk_file_filter_new();
    gtk_file_filter_set_name(filter, "PDF");
    // Glob patterns match case, so each letter lists both forms: "a.pdf" and "A.PDF" both pass.
    gtk_file_filter_add_pattern(filter, "*.[Pp][Dd][Ff]");
    gtk_file_chooser_add_filter(chooser, filter);
  }
  gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(dialog_), TRUE);
  g_signal_connect(dialog_, "response", G_CALLBACK(on_response), this);
  gtk_native_dialog_show(GTK_NATIVE_DIALOG(dialog_));
  return true;
}

void OpenDialog::on_response(GtkNativeDialog *dialog, gint response, OpenDialog *self) {
  std::optional<std::vector<std::string>> paths;
  if (response == GTK_RESPONSE_ACCEPT) {
    paths.emplace();
    GSList *names = gtk_file_chooser_get_filenames(GTK_FILE_CHOOSER(dialog));
    for (GSList *name = names; name; name = name->next) {
      paths->push_back(host::lossy_utf8(static_cast<const char *>(name->data)));
    }
    g_slist_free_full(names, g_free);
  }
  // dialog_ and done_ are emptied before the callback runs, so the callback may call open() again
  // without being refused or overwriting itself.
  g_object_unref(self->dialog_);
  self->dialog_ = nullptr;
  auto done = std::move(self->done_);
  done(self->result(std::move(paths)));
}

// An accepted dialog without names gives null, like a cancelled one. One path "/a" becomes ["/a"]
// for Files and "/a" for Folder.
nlohmann::json OpenDialog::result(std::optional<std::vector<std::string>> paths) const {
  if (!paths || paths->empty()) return nullptr;
  if (kind_ == Kind::Folder) return paths->front();
  return *paths;
}

}  // namespace shell::gtk
