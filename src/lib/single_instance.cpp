#include "lib/single_instance.h"

#include <errno.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "lib/app_dirs.h"
#include "lib/file_io.h"
#include "lib/platform/paths.h"
#include "lib/platform/socket.h"
#include "lib/utf8.h"

namespace host {
namespace {

// A handoff is a command line; anything longer than this is not one and is dropped unread.
constexpr std::size_t kMaxHandoffBytes = 16 * 1024 * 1024;
// A peer that has not sent its whole message by then is dropped, so it cannot hold up later ones.
constexpr std::chrono::seconds kReceiveTime{5};
// The listener's answer after a whole message: the handoff was taken, or the instance is ending and
// the launch waits until it has ended (its last library saves are written) and becomes the first.
// A listener that closes without answering took the message (as one of an earlier build does).
constexpr char kTaken = 'T';
constexpr char kEnding = 'E';
// How long a launch waits for the answer: longer than a silent peer may hold the listener up.
constexpr std::chrono::seconds kAnswerTime = 2 * kReceiveTime;
// How long a launch waits for an ending instance, asking again at this interval; an instance still
// ending then (a save stuck on a dead disk) is not waited for any longer.
constexpr std::chrono::seconds kEndingWait{60};
constexpr std::chrono::milliseconds kEndingPoll{100};

std::string socket_file_name() {
  std::string name = kAppIdentifier;
  for (char &c : name) {
    if (c == '.' || c == '-') c = '_';
  }
  return name + "_si.sock";
}

std::optional<sockaddr_un> socket_address(const std::filesystem::path &path) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  const std::string text = path.string();
  if (text.empty() || text.size() >= sizeof address.sun_path || !is_usable_path(text)) return std::nullopt;
  std::memcpy(address.sun_path, text.c_str(), text.size() + 1);
  return address;
}

UniqueFd stream_socket() {
  UniqueFd fd(::socket(AF_UNIX, SOCK_STREAM, 0));
  if (fd) {
    fcntl(fd.get(), F_SETFD, FD_CLOEXEC);
    platform::configure_stream_socket(fd.get());
  }
  return fd;
}

// 0 or the errno value of the failed send.
int send_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t sent = platform::send_without_signal(fd, bytes.data(), bytes.size());
    if (sent < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    bytes.remove_prefix(static_cast<std::size_t>(sent));
  }
  return 0;
}

// 0 when connected, else the errno value.
int connect_to(int fd, const sockaddr_un &address) {
  if (::connect(fd, reinterpret_cast<const sockaddr *>(&address), sizeof address) == 0) return 0;
  if (errno != EINTR) return errno;
  // An interrupted connect goes on by itself; wait until it is settled.
  pollfd waiting{fd, POLLOUT, 0};
  while (::poll(&waiting, 1, -1) < 0) {
    if (errno != EINTR) return errno;
  }
  int err = 0;
  socklen_t size = sizeof err;
  if (getsockopt(fd, SOL_SOCKET, SO_ERROR, &err, &size) != 0) return errno;
  return err;
}

using Clock = std::chrono::steady_clock;

// All bytes until the peer closes; nullopt on an error, a timeout or an oversized message.
std::optional<std::string> receive_message(int fd) {
  const Clock::time_point deadline = Clock::now() + kReceiveTime;
  std::string message;
  char chunk[65536];
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    pollfd readable{fd, POLLIN, 0};
    const int ready = left > 0 ? ::poll(&readable, 1, static_cast<int>(left)) : 0;
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) return std::nullopt;
    const ssize_t got = ::recv(fd, chunk, sizeof chunk, 0);
    if (got < 0) {
      if (errno == EINTR) continue;
      return std::nullopt;
    }
    if (got == 0) return message;
    if (message.size() + static_cast<std::size_t>(got) > kMaxHandoffBytes) return std::nullopt;
    message.append(chunk, static_cast<std::size_t>(got));
  }
}

// A listener that closes while our connection still waits to be accepted resets it.
bool was_reset(int err) { return err == ECONNRESET || err == EPIPE; }

// The listener's one-byte answer; 0 when it closed without one or took too long, kEnding when it
// went away without reading the message (the instance has just ended).
char receive_answer(int fd) {
  pollfd readable{fd, POLLIN, 0};
  const auto wait = std::chrono::duration_cast<std::chrono::milliseconds>(kAnswerTime).count();
  for (;;) {
    const int ready = ::poll(&readable, 1, static_cast<int>(wait));
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0) return 0;
    char answer = 0;
    ssize_t got;
    do {
      got = ::recv(fd, &answer, 1, 0);
    } while (got < 0 && errno == EINTR);
    if (got < 0) return was_reset(errno) ? kEnding : 0;
    return got == 1 ? answer : 0;
  }
}

}  // namespace

std::filesystem::path instance_socket_path() { return platform::instance_socket_folder() / socket_file_name(); }

std::string encode_handoff(const std::vector<std::string> &args, std::string_view working_dir) {
  std::string message = lossy_utf8(working_dir);
  message.append(2, '\0');
  for (std::size_t i = 0; i < args.size(); ++i) {
    if (i > 0) message += '\0';
    message += lossy_utf8(args[i]);
  }
  return message;
}

Handoff decode_handoff(std::string_view message) {
  const std::string text = lossy_utf8(message);
  const std::size_t separator = text.find(std::string_view("\0\0", 2));
  if (separator == std::string::npos) return Handoff{{std::string()}, std::string()};
  Handoff handoff{{}, text.substr(0, separator)};
  const std::string_view rest = std::string_view(text).substr(separator + 2);
  for (std::size_t start = 0;;) {
    const std::size_t end = rest.find('\0', start);
    handoff.args.emplace_back(rest.substr(start, end - start));
    if (end == std::string_view::npos) break;
    start = end + 1;
  }
  return handoff;
}

// Accepts connections on its own thread until destroyed; a pipe wakes it up to stop.
class SingleInstanceGuard::Listener {
 public:
  Listener(UniqueFd socket, UniqueFd wake_read, UniqueFd wake_write, SecondInstanceHandler handler)
      : socket_(std::move(socket)), wake_read_(std::move(wake_read)), wake_write_(std::move(wake_write)),
        handler_(std::move(handler)), thread_([this] { run(); }) {}

  ~Listener() {
    const char stop = 1;
    while (::write(wake_write_.get(), &stop, 1) < 0 && errno == EINTR) {
    }
    thread_.join();
  }

  // Waits for a handoff being handled; none is handled after this.
  void refuse() {
    const std::lock_guard lock(handling_);
    refusing_ = true;
  }

 private:
  UniqueFd socket_, wake_read_, wake_write_;
  SecondInstanceHandler handler_;
  std::mutex handling_;  // held while a handoff is handled or refused
  bool refusing_ = false;
  std::thread thread_;  // last: starts once everything it uses exists

  void run() {
    for (;;) {
      pollfd watched[2] = {{socket_.get(), POLLIN, 0}, {wake_read_.get(), POLLIN, 0}};
      if (::poll(watched, 2, -1) < 0) {
        if (errno == EINTR) continue;
        return;
      }
      if (watched[1].revents != 0 || (watched[0].revents & (POLLERR | POLLNVAL))) return;
      if (watched[0].revents & POLLIN) serve_one();
    }
  }

  void serve_one() {
    UniqueFd peer;
    do {
      peer = UniqueFd(::accept(socket_.get(), nullptr, nullptr));
    } while (!peer && errno == EINTR);
    if (!peer) {
      // Out of descriptors or memory: the connection stays queued; try again a little later.
      if (errno == EMFILE || errno == ENFILE || errno == ENOBUFS || errno == ENOMEM) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
      }
      return;
    }
    fcntl(peer.get(), F_SETFD, FD_CLOEXEC);
    if (!platform::peer_is_our_user(peer.get())) return;
    const auto message = receive_message(peer.get());
    if (!message) return;
    const std::lock_guard lock(handling_);
    if (!refusing_) {
      Handoff handoff = decode_handoff(*message);
      try {
        handler_(std::move(handoff.args), std::move(handoff.working_dir));
      } catch (...) {
        // A failing handoff must not end the listener, nor the process.
      }
    }
    // A launch that has gone meanwhile misses nothing.
    const char answer = refusing_ ? kEnding : kTaken;
    send_all(peer.get(), std::string_view(&answer, 1));
  }
};

SingleInstanceGuard::SingleInstanceGuard(InstanceRole role, std::unique_ptr<Listener> listener)
    : role_(role), listener_(std::move(listener)) {}
SingleInstanceGuard::SingleInstanceGuard(SingleInstanceGuard &&) noexcept = default;
SingleInstanceGuard &SingleInstanceGuard::operator=(SingleInstanceGuard &&) noexcept = default;
SingleInstanceGuard::~SingleInstanceGuard() = default;

void SingleInstanceGuard::refuse_handoffs() {
  if (listener_) listener_->refuse();
}

SingleInstanceGuard SingleInstanceGuard::start(const std::filesystem::path &socket_path,
                                               const std::vector<std::string> &args,
                                               std::string_view working_dir,
                                               SecondInstanceHandler on_second_instance) {
  const auto address = socket_address(socket_path);
  if (!address) return SingleInstanceGuard(InstanceRole::Unguarded, nullptr);

  const std::string message = encode_handoff(args, working_dir);
  const Clock::time_point give_up = Clock::now() + kEndingWait;
  int err;
  for (;;) {
    UniqueFd client = stream_socket();
    if (!client) return SingleInstanceGuard(InstanceRole::Unguarded, nullptr);
    err = connect_to(client.get(), *address);
    // Another user's listener at our path (a shared /tmp) must not learn which files we open; this
    // launch runs on its own, as when the path holds something that is no socket of ours.
    if (err == 0 && !platform::peer_is_our_user(client.get())) return SingleInstanceGuard(InstanceRole::Unguarded, nullptr);
    if (err != 0) break;
    err = send_all(client.get(), message);
    if (err == 0 && ::shutdown(client.get(), SHUT_WR) != 0) err = errno;
    if (err != 0 && !was_reset(err)) break;
    if (err == 0 && receive_answer(client.get()) != kEnding) return SingleInstanceGuard(InstanceRole::HandedOver, nullptr);
    // The running instance is ending: once it is gone (connection refused) this launch is the first.
    if (Clock::now() >= give_up) return SingleInstanceGuard(InstanceRole::Unguarded, nullptr);
    std::this_thread::sleep_for(kEndingPoll);
  }
  if (err != ENOENT && err != ECONNREFUSED) return SingleInstanceGuard(InstanceRole::Unguarded, nullptr);

  // Only a socket is ours to replace; any other file at the path stays and binding then fails.
  struct stat facts {};
  if (::lstat(address->sun_path, &facts) == 0 && S_ISSOCK(facts.st_mode)) ::unlink(address->sun_path);
  UniqueFd server = stream_socket();
  if (!server || ::bind(server.get(), reinterpret_cast<const sockaddr *>(&*address), sizeof *address) != 0 ||
      ::listen(server.get(), SOMAXCONN) != 0) {
    return SingleInstanceGuard(InstanceRole::Unguarded, nullptr);
  }
  int wake[2];
  if (::pipe(wake) != 0) return SingleInstanceGuard(InstanceRole::Unguarded, nullptr);
  UniqueFd wake_read(wake[0]), wake_write(wake[1]);
  fcntl(wake_read.get(), F_SETFD, FD_CLOEXEC);
  fcntl(wake_write.get(), F_SETFD, FD_CLOEXEC);
  auto listener = std::make_unique<Listener>(std::move(server), std::move(wake_read), std::move(wake_write),
                                             std::move(on_second_instance));
  return SingleInstanceGuard(InstanceRole::First, std::move(listener));
}

}  // namespace host
