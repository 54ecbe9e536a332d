// src/shell/gtk/ipc_bridge.h — ipc://localhost: the command bridge. Every request is a POST from
// the page's own origin to ipc://localhost/<name> and gets exactly one reply: the host's commands
// go to the command handler (task commands on the worker pool, answered from the main loop), the
// reserved names shell/… and, in automation mode, automation/… are the shell's own operations.
#pragma once

#include <glib.h>
#include <webkit2/webkit2.h>

#include <map>
#include <mutex>
#include <string>

#include "shell/gtk/open_dialog.h"

namespace shell::gtk {

class GtkApp;

class IpcBridge {
 public:
  explicit IpcBridge(GtkApp &app);
  IpcBridge(const IpcBridge &) = delete;
  IpcBridge &operator=(const IpcBridge &) = delete;
  // Runs every library save already accepted and waits for the running tasks; other queued tasks
  // are dropped, and no reply is sent any more.
  ~IpcBridge();

  void handle(WebKitURISchemeRequest *request);

 private:
  class Call;
  struct PendingTask;
  void run_command(Call call);
  void run_shell_operation(Call call);
  void run_automation_operation(Call call);
  static void run_task(gpointer data, gpointer bridge);
  // Automation only: holds a task of this command back before it runs.
  void delay_task(const std::string &command);

  GtkApp &app_;
  GThreadPool *pool_;          // host::Lane::Shared
  GThreadPool *library_lane_;  // host::Lane::LibrarySave
  OpenDialog dialog_;
  std::mutex task_delays_mutex_;
  std::map<std::string, guint> task_delays_ms_;  // automation/delay_tasks
};

}  // namespace shell::gtk
