// A tiny program that runs the single-instance guard the way the application's start-up does,
// for the two-process tests. Socket path and log file come from the environment; the arguments are
// handed over like the application's. Prints its role ("first", "handed-over", "unguarded"); as the
// first instance it appends one JSON line per received handoff to the log and runs until SIGTERM.
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>

#include <nlohmann/json.hpp>

#include "lib/single_instance.h"

int main(int argc, char **argv) {
  const char *socket_path = std::getenv("PROBE_SOCKET");
  const char *log_path = std::getenv("PROBE_LOG");
  if (!socket_path || !log_path) return 2;

  // Blocked before the listener thread starts, so only sigwait below receives it.
  sigset_t stop;
  sigemptyset(&stop);
  sigaddset(&stop, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &stop, nullptr);

  std::error_code ignored;
  const std::string cwd = std::filesystem::current_path(ignored).string();
  const std::string log = log_path;
  auto guard = host::SingleInstanceGuard::start(
      socket_path, std::vector<std::string>(argv, argv + argc), cwd,
      [log](std::vector<std::string> args, std::string working_dir) {
        std::ofstream(log, std::ios::app) << nlohmann::json{{"args", args}, {"cwd", working_dir}}.dump() << std::endl;
      });
  switch (guard.role()) {
    case host::InstanceRole::HandedOver: std::puts("handed-over"); return 0;
    case host::InstanceRole::Unguarded: std::puts("unguarded"); return 0;
    case host::InstanceRole::First: break;
  }
  std::puts("first");
  std::fflush(stdout);
  int signal = 0;
  sigwait(&stop, &signal);
  return 0;
}
