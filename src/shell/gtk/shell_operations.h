// src/shell/gtk/shell_operations.h — what the shell's own operations do (shell/…, and in automation
// mode the tests' seams automation/…), as declared in boundary/boundary.mjs. The generated
// dispatcher decodes their arguments with the host's Arguments, so they are refused in the same
// words as the host's commands; each one answers its request through its Responder.
#pragma once

#include <glib.h>

#include <map>
#include <mutex>
#include <string>
#include <string_view>

#include "lib/bridge.h"
#include "lib/responder.h"
#include "shell/gtk/open_dialog.h"

namespace shell::gtk {

class GtkApp;
class MainWindow;

struct ShellOperations {
  explicit ShellOperations(GtkApp &app) : app(app) {}

  // Whether the name is the shell's to answer: shell/…, and automation/… in automation mode.
  bool handles(std::string_view name) const;
  void run(const host::Request &request, host::Responder responder);

  // Main thread: the main window while it is open, else null.
  MainWindow *window() const;
  bool has_window() const { return window() != nullptr; }

  // Any thread. Automation: holds a task of this command back as automation/delay_tasks asked.
  void delay_task(const std::string &command);

  GtkApp &app;
  OpenDialog dialog;
  std::mutex task_delays_mutex;
  std::map<std::string, guint> task_delays_ms;
};

}  // namespace shell::gtk
