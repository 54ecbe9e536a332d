// src/lib/single_instance.h — at most one running instance per user: a later launch hands its
// arguments and working directory to the running one over a local stream socket and ends.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace host {

// $XDG_RUNTIME_DIR/app_chaekpyeolchim_desktop_si.sock when XDG_RUNTIME_DIR is set and not empty,
// else /tmp/app_chaekpyeolchim_desktop_si.sock (always /tmp under __APPLE__).
std::filesystem::path instance_socket_path();

// One later launch's handoff.
struct Handoff {
  std::vector<std::string> args;  // program path first
  std::string working_dir;        // empty when the sender could not tell
};

// The handoff message: working directory, two NUL bytes, the arguments joined by NUL, all as lossy
// UTF-8.
std::string encode_handoff(const std::vector<std::string> &args, std::string_view working_dir);
// Any bytes give a Handoff. Without a pair of NUL bytes: empty working directory and one empty
// argument.
Handoff decode_handoff(std::string_view message);

// Called on the guard's listener thread, once per handoff received from a peer of our own user id.
using SecondInstanceHandler = std::function<void(std::vector<std::string> args, std::string working_dir)>;

enum class InstanceRole {
  HandedOver,  // another instance runs and has our arguments: end the process with status 0
  First,       // this is the running instance; handoffs arrive through the callback
  Unguarded,   // the socket could not be used: run without single-instance protection
};

// Runs the guard once at start-up and, as the first instance, keeps listening until destroyed.
class SingleInstanceGuard {
 public:
  // Connects to socket_path. Accepted by a listener of our own user id: sends the handoff of args
  // and working_dir (HandedOver), or, told that the instance is ending, waits and connects again;
  // a listener of another user gets nothing (Unguarded). No socket file or connection refused:
  // removes a leftover socket at the path (never a file of another kind), binds and listens on a
  // background thread (First). Anything else: Unguarded.
  static SingleInstanceGuard start(const std::filesystem::path &socket_path,
                                   const std::vector<std::string> &args, std::string_view working_dir,
                                   SecondInstanceHandler on_second_instance);

  SingleInstanceGuard(SingleInstanceGuard &&) noexcept;
  SingleInstanceGuard &operator=(SingleInstanceGuard &&) noexcept;
  // Stops listening and joins the listener thread; the socket file stays.
  ~SingleInstanceGuard();

  // For an instance that is ending: waits for a handoff being handled, and from now on tells every
  // later launch to wait until this guard is gone (the instance's last library saves written), then
  // to become the first instance itself. Later launches wait so for at most a minute.
  void refuse_handoffs();

  InstanceRole role() const { return role_; }

 private:
  class Listener;
  SingleInstanceGuard(InstanceRole role, std::unique_ptr<Listener> listener);
  InstanceRole role_;
  std::unique_ptr<Listener> listener_;
};

}  // namespace host
