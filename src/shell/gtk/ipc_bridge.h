// src/shell/gtk/ipc_bridge.h — ipc://localhost: the command bridge. Every request is a POST from
// the page's own origin to ipc://localhost/<name> and gets exactly one reply, through a
// host::Responder: the host's commands go to the command handler (task commands on the worker
// pool or the library's lane, answered from the main loop), the shell's own operations to
// ShellOperations.
#pragma once

#include <glib.h>
#include <webkit2/webkit2.h>

#include <memory>

#include "lib/bridge.h"
#include "lib/responder.h"
#include "shell/gtk/shell_operations.h"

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
  struct PendingTask;
  host::Responder responder_for(WebKitURISchemeRequest *request);
  void run_command(const host::Request &request, host::Responder responder);
  static void run_task(gpointer data, gpointer bridge);

  GtkApp &app_;
  // Cleared when the bridge goes: a responder dropped after that sends nothing.
  std::shared_ptr<bool> open_ = std::make_shared<bool>(true);
  ShellOperations operations_;
  GThreadPool *pool_;          // declared runs: worker
  GThreadPool *library_lane_;  // declared runs: library-save
};

}  // namespace shell::gtk
