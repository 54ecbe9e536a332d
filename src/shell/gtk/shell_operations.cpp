// src/shell/gtk/shell_operations.cpp — the shell's operations and the automation seams.
#include "shell/gtk/shell_operations.h"

#include <memory>

#include "boundary.h"
#include "shell/gtk/automation.h"
#include "shell/gtk/book_reads.h"
#include "shell/gtk/gtk_app.h"

namespace shell::gtk {
namespace {

using Status = host::Reply::Status;
namespace ops = boundary::shell_ops;
namespace seams = boundary::automation_ops;

// The result is null once the window has gone; dialogs and links are then opened without a parent.
GtkWindow *parent_window(const ShellOperations &self) {
  MainWindow *window = self.window();
  return window ? window->gtk_window() : nullptr;
}

void version(ShellOperations &self, ops::Version, host::Responder responder) { responder.ok(self.app.config().version); }

// The answer usually comes long after this returns, when the user closes the dialog. With an
// answer queued by answer_dialog it comes before open returns.
void open_dialog(ShellOperations &self, OpenDialog::Kind kind, host::Responder responder) {
  if (!self.app.open_dialog_allowed()) {
    responder.fail(Status::Forbidden, "the open dialog is not allowed");
    return;
  }
  // Shared with the dialog's callback: a dialog destroyed while it shows drops the callback, and
  // the responder then answers the page with a failure.
  auto shared = std::make_shared<host::Responder>(std::move(responder));
  // A refused open has not called the callback, so the responder is still unanswered and the
  // failure below is its one answer.
  if (!self.dialog.open(kind, parent_window(self), [shared](nlohmann::json result) { shared->ok(result); })) {
    shared->fail(Status::Conflict, "an open dialog is already showing");
  }
}

void open_files_dialog(ShellOperations &self, ops::OpenFilesDialog, host::Responder responder) {
  open_dialog(self, OpenDialog::Kind::Files, std::move(responder));
}

void open_folder_dialog(ShellOperations &self, ops::OpenFolderDialog, host::Responder responder) {
  open_dialog(self, OpenDialog::Kind::Folder, std::move(responder));
}

void open_link(ShellOperations &self, ops::OpenLink args, host::Responder responder) {
  GUri *uri = g_uri_parse(args.url.c_str(), G_URI_FLAGS_NONE, nullptr);
  // GUri gives the scheme in lower case.
  const bool allowed = uri && g_uri_get_host(uri) && *g_uri_get_host(uri) && self.app.link_allowed(g_uri_get_scheme(uri));
  // The host and scheme strings belong to uri, so it is released only after the check has used
  // them.
  if (uri) g_uri_unref(uri);
  if (!allowed) {
    responder.fail(Status::Forbidden, "only http and https addresses are opened: " + args.url);
    return;
  }
  GError *error = nullptr;
  if (gtk_show_uri_on_window(parent_window(self), args.url.c_str(), GDK_CURRENT_TIME, &error)) {
    responder.ok();
  } else {
    responder.fail(Status::Failed, std::string("could not open the address: ") + (error ? error->message : args.url));
    g_clear_error(&error);
  }
}

// Without a window there is nothing to title, and the request still succeeds; set_fullscreen does
// the same.
void set_title(ShellOperations &self, ops::SetTitle args, host::Responder responder) {
  if (MainWindow *window = self.window()) window->set_title(args.title);
  responder.ok();
}

void is_fullscreen(ShellOperations &self, ops::IsFullscreen, host::Responder responder) {
  MainWindow *window = self.window();
  responder.ok(window && window->fullscreen());
}

void set_fullscreen(ShellOperations &self, ops::SetFullscreen args, host::Responder responder) {
  if (MainWindow *window = self.window()) window->set_fullscreen(args.fullscreen);
  responder.ok();
}

// The answer goes out first, while the page that waits for it still has its window.
void destroy(ShellOperations &self, ops::Destroy, host::Responder responder) {
  responder.ok();
  if (MainWindow *window = self.window()) window->destroy();
}

// Designated initializers must stand in the order in which the struct declares its fields, so a
// new handler goes at its declared place.
constexpr boundary::ShellHandlers<ShellOperations> kShellHandlers{
    .version = version,
    .open_files_dialog = open_files_dialog,
    .open_folder_dialog = open_folder_dialog,
    .open_link = open_link,
    .set_title = set_title,
    .is_fullscreen = is_fullscreen,
    .set_fullscreen = set_fullscreen,
    .destroy = destroy,
};

// The seams below are declared as needing the window: the dispatcher refuses them without one.

void answer_dialog(ShellOperations &self, seams::AnswerDialog args, host::Responder responder) {
  // The answer stays queued until the next open uses it up; a second one set before then replaces
  // the first. Null paths stand for a cancelled dialog.
  self.dialog.answer_next(std::move(args.paths));
  responder.ok();
}

void drop(ShellOperations &self, seams::Drop args, host::Responder responder) {
  self.window()->drops().drop(args.paths);
  responder.ok();
}

// Answered before closing, as in destroy: the close may take the page away.
void request_close(ShellOperations &self, seams::RequestClose, host::Responder responder) {
  responder.ok();
  self.window()->request_close();
}

void touchpad_pinch(ShellOperations &self, seams::TouchpadPinch args, host::Responder responder) {
  put_touchpad_pinch(GTK_WIDGET(self.window()->view()), args.x, args.y, args.scales);
  responder.ok();
}

void delay_book_reads(ShellOperations &self, seams::DelayBookReads args, host::Responder responder) {
  // The name is qualified because the bare one would find this handler, which hides the function
  // of the same name outside the unnamed namespace.
  shell::gtk::delay_book_reads(self.window()->view(), static_cast<guint32>(args.ms));
  responder.ok();
}

// Stands in for a slow or dead disk: every later task of the command waits this long first.
void delay_tasks(ShellOperations &self, seams::DelayTasks args, host::Responder responder) {
  // Tasks on other threads read the map through delay_task, hence the lock. A later call for the
  // same command replaces its delay, and 0 removes the wait.
  std::lock_guard lock(self.task_delays_mutex);
  self.task_delays_ms[args.command] = static_cast<guint>(args.ms);
  responder.ok();
}

constexpr boundary::AutomationHandlers<ShellOperations> kAutomationHandlers{
    .answer_dialog = answer_dialog,
    .drop = drop,
    .request_close = request_close,
    .touchpad_pinch = touchpad_pinch,
    .delay_book_reads = delay_book_reads,
    .delay_tasks = delay_tasks,
};

}  // namespace

// Outside automation mode automation/ names are not claimed here, which keeps those seams out of
// reach.
bool ShellOperations::handles(std::string_view name) const {
  return name.starts_with("shell/") || (name.starts_with("automation/") && app.automation());
}

// Call this only for names that handles() accepts: whatever does not start with shell/ goes to the
// automation table, and the mode is not checked again here.
void ShellOperations::run(const host::Request &request, host::Responder responder) {
  if (request.command.starts_with("shell/")) {
    boundary::dispatch(kShellHandlers, *this, request, std::move(responder));
  } else {
    boundary::dispatch(kAutomationHandlers, *this, request, std::move(responder));
  }
}

// The MainWindow object can outlast its GTK window, so both the pointer and alive() are checked.
MainWindow *ShellOperations::window() const {
  MainWindow *window = app.main_window();
  return window && window->alive() ? window : nullptr;
}

// This blocks the calling thread. The delay is copied under the lock and slept after its release;
// sleeping inside would hold up the other tasks and the main thread in delay_tasks. A command
// without an entry does not wait.
void ShellOperations::delay_task(const std::string &command) {
  guint delay_ms = 0;
  {
    std::lock_guard lock(task_delays_mutex);
    if (auto delay = task_delays_ms.find(command); delay != task_delays_ms.end()) delay_ms = delay->second;
  }
  // g_usleep takes microseconds, so 250 ms becomes 250000. Widening to gulong first keeps the
  // product from overflowing 32 bits where gulong has 64.
  if (delay_ms > 0) g_usleep(gulong{delay_ms} * 1000);
}

}  // namespace shell::gtk
