/*
 * Tests the guard that lets one instance own a Unix socket and later launches hand it their
 * arguments. The first tests cover the socket path and the message format, the next ones run
 * several guards inside this process, and the TwoProcesses tests start the probe program through
 * Probe. In-process handoffs arrive on another thread and are collected in Received, while the
 * probe's are read back from its log file. A test waits for a first instance's role before it
 * launches the next, because the role is known only once the guard has started. Two tests need
 * root, as they act as another user.
 */
#include "lib/single_instance.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <optional>
#include <random>
#include <sstream>
#include <thread>

#include <nlohmann/json.hpp>

#include "lib/utf8.h"
#include "support.h"

namespace host {
namespace {

using Args = std::vector<std::string>;
using namespace std::chrono_literals;

// A stream socket connected to path (attach ::connect) or bound there (::bind); -1 when that failed.
int socket_at(const std::string &path, int (*attach)(int, const sockaddr *, socklen_t)) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  // The address is zeroed and one byte is held back, so the path stays NUL-terminated; one that
  // does not fit is cut.
  std::strncpy(address.sun_path, path.c_str(), sizeof address.sun_path - 1);
  const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
  // On success the caller owns the descriptor and has to close it.
  if (fd >= 0 && attach(fd, reinterpret_cast<const sockaddr *>(&address), sizeof address) == 0) return fd;
  if (fd >= 0) close(fd);
  return -1;
}

TEST(InstanceSocketPath, LivesInTheRuntimeFolderWhenThereIsOne) {
  const struct {
    std::optional<std::string> runtime_dir;
    std::string path;
  } cases[] = {
      {"/run/user/1000", "/run/user/1000/app_chaekpyeolchim_desktop_si.sock"},
      {"", "/tmp/app_chaekpyeolchim_desktop_si.sock"},
      {std::nullopt, "/tmp/app_chaekpyeolchim_desktop_si.sock"},
  };
  for (const auto &c : cases) {
    // An empty XDG_RUNTIME_DIR has to lead to the same /tmp path as nullopt, not to a path in the
    // root folder.
    test::ScopedEnv runtime("XDG_RUNTIME_DIR", c.runtime_dir);
    EXPECT_EQ(instance_socket_path().string(), c.path);
  }
}

TEST(HandoffMessage, SplitsAtTheFirstPairOfNulBytes) {
  using namespace std::string_literals;
  // The working directory comes first, then two NULs, then the arguments with one NUL between
  // them. In "/w\0\0app\0\0x" only the first pair separates, so the rest splits into "app", "" and
  // "x". Without a pair the result is one empty argument and no directory, even for "one\0nul".
  // The s suffix is needed because a plain literal would end at its first NUL.
  const struct {
    std::string message;
    Args args;
    std::string working_dir;
  } cases[] = {
      {"/home/u\0\0/usr/bin/app\0a.pdf\0b c.pdf"s, {"/usr/bin/app", "a.pdf", "b c.pdf"}, "/home/u"},
      {"\0\0app"s, {"app"}, ""},
      {"/w\0\0app\0\0x"s, {"app", "", "x"}, "/w"},
      {"/w\0\0"s, {""}, "/w"},
      {"no separator", {""}, ""},
      {"", {""}, ""},
      {"one\0nul"s, {""}, ""},
      {"a\0b\0\0c"s, {"c"}, "a\0b"s},
      {"\xFF\0\0\xFE\0ok"s, {"\xEF\xBF\xBD", "ok"}, "\xEF\xBF\xBD"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.message));
    const Handoff handoff = decode_handoff(c.message);
    EXPECT_EQ(handoff.args, c.args);
    EXPECT_EQ(handoff.working_dir, c.working_dir);
  }
  // The encoder replaces invalid bytes too: each \xFF goes out as EF BF BD, the UTF-8 form of
  // U+FFFD.
  EXPECT_EQ(encode_handoff({"app", "a.pdf", "\xFF.pdf"}, "/home/\xFF"), "/home/\xEF\xBF\xBD\0\0app\0a.pdf\0\xEF\xBF\xBD.pdf"s);
}

TEST(HandoffMessage, AnyBytesGiveArgumentsAndValidTextsRoundTrip) {
  // The fixed seed makes a failing round repeatable.
  std::mt19937 random(7);
  // NUL appears twice among the ten bytes so that pairs of NULs come up often. C3 A9 is a valid
  // two-byte character, while FF, or ED and 80 in the wrong place, make the text invalid.
  const char alphabet[] = {'\0', '\0', 'a', '/', '.', '\xFF', '\xC3', '\xA9', '\xED', '\x80'};
  for (int round = 0; round < 20000; ++round) {
    std::string message(random() % 40, ' ');
    for (char &c : message) c = alphabet[random() % sizeof alphabet];
    const Handoff handoff = decode_handoff(message);
    ASSERT_FALSE(handoff.args.empty());
    ASSERT_TRUE(is_valid_utf8(handoff.working_dir));
    for (const auto &arg : handoff.args) ASSERT_TRUE(is_valid_utf8(arg));

    // Texts without NUL bytes, as real working directories and arguments are, come back unchanged.
    Args args(1 + random() % 4);
    for (auto &arg : args) arg = lossy_utf8(message.substr(0, random() % 8));
    // NUL is the separator, so it has to go before encoding. Removing it after lossy_utf8 drops
    // whole characters only and leaves the text valid. An argument may become empty here and still
    // has to survive the round trip.
    for (auto &arg : args) std::erase(arg, '\0');
    std::string working_dir = lossy_utf8(message);
    std::erase(working_dir, '\0');
    const Handoff back = decode_handoff(encode_handoff(args, working_dir));
    ASSERT_EQ(back.args, args);
    ASSERT_EQ(back.working_dir, working_dir);
  }
}

// Handoffs received in this process, for waiting on them.
class Received {
 public:
  // Called on the guard's listener thread while the test waits in wait_for, hence the lock.
  void add(Args args, std::string working_dir) {
    std::lock_guard lock(mutex_);
    handoffs_.push_back({std::move(args), std::move(working_dir)});
    changed_.notify_all();
  }
  // Returns a copy, since more handoffs may still be added. After ten seconds it returns what
  // there is, so callers have to check the size before indexing.
  std::vector<Handoff> wait_for(std::size_t count) {
    std::unique_lock lock(mutex_);
    // The condition is tested before sleeping as well, so a handoff that arrived earlier is not
    // missed.
    changed_.wait_for(lock, 10s, [&] { return handoffs_.size() >= count; });
    return handoffs_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<Handoff> handoffs_;
};

TEST(SingleInstanceGuard, ASecondGuardHandsOverToTheFirstInOneProcess) {
  test::TempDir dir;
  const std::string socket = dir / "si.sock";
  Received received;
  int calls = 0;
  // The guard is declared after received and calls, so it is destroyed before the variables its
  // callback refers to.
  auto first = SingleInstanceGuard::start(socket, {"app"}, "/", [&](Args args, std::string working_dir) {
    // The first handoff, x.pdf, is lost to this exception, which is why the only one recorded
    // below is y.pdf. The launch that sent it still ends as HandedOver.
    if (++calls == 1) throw std::runtime_error("a failing callback must not stop the listener");
    received.add(std::move(args), std::move(working_dir));
  });
  ASSERT_EQ(first.role(), InstanceRole::First);
  EXPECT_EQ(SingleInstanceGuard::start(socket, {"app", "x.pdf"}, "/w", nullptr).role(), InstanceRole::HandedOver);
  EXPECT_EQ(SingleInstanceGuard::start(socket, {"app", "y.pdf"}, "/v", nullptr).role(), InstanceRole::HandedOver);
  const auto handoffs = received.wait_for(1);
  ASSERT_EQ(handoffs.size(), 1u);
  EXPECT_EQ(handoffs[0].args, (Args{"app", "y.pdf"}));
  EXPECT_EQ(handoffs[0].working_dir, "/v");
}

TEST(SingleInstanceGuard, ASilentPeerHoldsUpLaterHandoffsOnlyForAWhile) {
  test::TempDir dir;
  const std::string socket = dir / "si.sock";
  Received received;
  auto first = SingleInstanceGuard::start(socket, {"app"}, "/", [&](Args args, std::string working_dir) {
    received.add(std::move(args), std::move(working_dir));
  });
  ASSERT_EQ(first.role(), InstanceRole::First);
  // Connects and sends nothing, so the listener has to give up on this peer by itself before it
  // can serve x.pdf.
  const int silent = socket_at(socket, ::connect);
  ASSERT_GE(silent, 0);
  EXPECT_EQ(SingleInstanceGuard::start(socket, {"app", "x.pdf"}, "/w", nullptr).role(), InstanceRole::HandedOver);
  const auto handoffs = received.wait_for(1);
  // Closed only after the wait; closing earlier would end the silent connection and free the
  // listener without any time limit being tested.
  close(silent);
  ASSERT_EQ(handoffs.size(), 1u);
  EXPECT_EQ(handoffs[0].args, (Args{"app", "x.pdf"}));
}

TEST(SingleInstanceGuard, ALaunchWhileTheFirstIsEndingWaitsUntilItHasGoneAndBecomesTheFirst) {
  test::TempDir dir;
  const std::string socket = dir / "si.sock";
  // Atomic because the callback would count on the listener thread while the test reads here.
  std::atomic<int> handed{0};
  std::optional<SingleInstanceGuard> first =
      SingleInstanceGuard::start(socket, {"app"}, "/", [&](Args, std::string) { ++handed; });
  ASSERT_EQ(first->role(), InstanceRole::First);
  // From here on the guard takes no handoffs but still exists, so a new launch can neither hand
  // over nor become the first until the thread below destroys it.
  first->refuse_handoffs();
  // The ending instance writes its last library saves meanwhile, then goes.
  constexpr auto kEnding = 700ms;
  std::thread ending([&] {
    std::this_thread::sleep_for(kEnding);
    first.reset();
  });
  const auto launched = std::chrono::steady_clock::now();
  auto later = SingleInstanceGuard::start(socket, {"app", "x.pdf"}, "/w", nullptr);
  const auto waited = std::chrono::steady_clock::now() - launched;
  // The thread destroys the guard held in first, so it has to finish before the test goes on to
  // judge the result.
  ending.join();
  EXPECT_EQ(later.role(), InstanceRole::First);
  EXPECT_GE(waited, kEnding);
  EXPECT_EQ(handed, 0);
  // The launch that waited now takes the handoffs.
  EXPECT_EQ(SingleInstanceGuard::start(socket, {"app"}, "/v", nullptr).role(), InstanceRole::HandedOver);
}

TEST(SingleInstanceGuard, AnUnusableSocketPathRunsUnguarded) {
  test::TempDir dir;
  // More than 200 characters do not fit in sun_path, which has 108 bytes on Linux. The second path
  // is short enough but its folder does not exist.
  const std::string too_long = dir.path() + "/" + std::string(200, 's') + ".sock";
  EXPECT_EQ(SingleInstanceGuard::start(too_long, {"app"}, "/", nullptr).role(), InstanceRole::Unguarded);
  EXPECT_EQ(SingleInstanceGuard::start(dir / "missing/si.sock", {"app"}, "/", nullptr).role(),
            InstanceRole::Unguarded);
}

// One run of the probe program, its standard output read line by line.
class Probe {
 public:
  // The environment and working directory are changed in the child, so the test process keeps its
  // own. The program path goes in as argv[0], which is why it leads the logged arguments.
  Probe(const std::string &socket, const std::string &log, const Args &args, const std::string &cwd = "/") {
    int out[2];
    if (pipe(out) != 0) throw std::runtime_error("pipe");
    pid_ = fork();
    if (pid_ == 0) {
      dup2(out[1], STDOUT_FILENO);
      close(out[0]);
      close(out[1]);
      setenv("PROBE_SOCKET", socket.c_str(), 1);
      setenv("PROBE_LOG", log.c_str(), 1);
      // The exit codes 126 and 127 tell a failed chdir from a failed execv.
      if (chdir(cwd.c_str()) != 0) _exit(126);
      std::vector<char *> argv{const_cast<char *>(SINGLE_INSTANCE_PROBE)};
      for (const auto &arg : args) argv.push_back(const_cast<char *>(arg.c_str()));
      argv.push_back(nullptr);
      execv(SINGLE_INSTANCE_PROBE, argv.data());
      _exit(127);
    }
    // With the parent's copy of the write end closed, role() sees the end of the output when the
    // probe exits instead of waiting for its timeout.
    close(out[1]);
    out_ = out[0];
  }
  ~Probe() {
    // wait_exit sets pid_ to -1 once the probe is reaped. Without this check kill(-1, ...) would
    // signal every process the test may signal.
    if (pid_ > 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    close(out_);
  }

  // The first line the probe printed: its role.
  std::string role() {
    std::string line;
    char c;
    for (;;) {
      pollfd readable{out_, POLLIN, 0};
      if (poll(&readable, 1, 10000) <= 0 || read(out_, &c, 1) != 1 || c == '\n') return line;
      line += c;
    }
  }
  // The exit status, or -1 when it did not end within ten seconds or ended by a signal.
  int wait_exit() {
    // 1000 tries of 10 ms make the ten seconds; WNOHANG keeps each try from blocking.
    for (int i = 0; i < 1000; ++i) {
      int status = 0;
      if (waitpid(pid_, &status, WNOHANG) == pid_) {
        pid_ = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
      }
      std::this_thread::sleep_for(10ms);
    }
    return -1;
  }
  // Needs a probe that has not been reaped yet, since pid_ is -1 afterwards. A first instance
  // takes SIGTERM with sigwait and returns from main, so the expected result is 0 and not a death
  // by signal.
  int stop() {
    kill(pid_, SIGTERM);
    return wait_exit();
  }

 private:
  pid_t pid_ = -1;
  int out_ = -1;
};

class TwoProcesses : public testing::Test {
 protected:
  // The handoffs the first instance logged, once there are count of them (or after ten seconds).
  std::vector<nlohmann::json> logged(std::size_t count) {
    std::vector<nlohmann::json> lines;
    for (int i = 0; i < 1000; ++i) {
      // The whole log is read again on each try, so the lines of the previous try have to go. A
      // log that does not exist yet counts as empty.
      lines.clear();
      std::istringstream in(test::read_file(log).value_or(""));
      for (std::string line; std::getline(in, line);) lines.push_back(nlohmann::json::parse(line));
      if (lines.size() >= count) break;
      std::this_thread::sleep_for(10ms);
    }
    return lines;
  }

  // Has to be declared before socket and log, whose initializers use it.
  test::TempDir dir;
  const std::string socket = dir / "si.sock";
  const std::string log = dir / "handoffs.log";
};

TEST_F(TwoProcesses, ALaterLaunchHandsItsArgumentsToTheFirstAndEnds) {
  Probe first(socket, log, {"first.pdf"});
  ASSERT_EQ(first.role(), "first");

  Probe second(socket, log, {"b.pdf", "/abs/c.pdf"}, dir.path());
  EXPECT_EQ(second.role(), "handed-over");
  EXPECT_EQ(second.wait_exit(), 0);
  Probe third(socket, log, {});
  EXPECT_EQ(third.role(), "handed-over");
  EXPECT_EQ(third.wait_exit(), 0);

  const auto lines = logged(2);
  ASSERT_EQ(lines.size(), 2u);
  // The first instance's own first.pdf is not in the log, because only received handoffs are
  // written there.
  EXPECT_EQ(lines[0]["args"], nlohmann::json({SINGLE_INSTANCE_PROBE, "b.pdf", "/abs/c.pdf"}));
  EXPECT_EQ(lines[0]["cwd"], dir.path());
  EXPECT_EQ(lines[1]["args"], nlohmann::json({SINGLE_INSTANCE_PROBE}));
  EXPECT_EQ(lines[1]["cwd"], "/");
  EXPECT_EQ(first.stop(), 0);
}

TEST_F(TwoProcesses, AStaleSocketIsReplaced) {
  {
    // Bound but never listened on, so the path exists while connecting to it is refused.
    const int fd = socket_at(socket, ::bind);
    ASSERT_GE(fd, 0);
    close(fd);  // the file stays, nobody listens: what a crashed instance leaves
  }
  Probe first(socket, log, {});
  ASSERT_EQ(first.role(), "first");
  Probe second(socket, log, {"x.pdf"});
  EXPECT_EQ(second.role(), "handed-over");
  EXPECT_EQ(logged(1).size(), 1u);
  EXPECT_EQ(first.stop(), 0);
}

TEST_F(TwoProcesses, AFileThatIsNoSocketIsLeftAlone) {
  // A regular file at the socket path must not be taken for a stale socket and deleted. The probe
  // gives up guarding instead, and the text is checked afterwards.
  test::write_file(socket, "not ours");
  Probe probe(socket, log, {});
  EXPECT_EQ(probe.role(), "unguarded");
  EXPECT_EQ(probe.wait_exit(), 0);
  EXPECT_EQ(test::read_file(socket), "not ours");
}

TEST_F(TwoProcesses, GarbageOnTheSocketGivesArgumentsAndTheListenerGoesOn) {
  Probe first(socket, log, {});
  ASSERT_EQ(first.role(), "first");
  {
    const int fd = socket_at(socket, ::connect);
    ASSERT_GE(fd, 0);
    // The ten bytes hold no pair of NULs, so they decode to one empty argument and an empty
    // directory, as the first log line shows.
    ASSERT_EQ(write(fd, "\xFF\xFE garbage", 10), 10);
    close(fd);
  }
  Probe second(socket, log, {"x.pdf"});
  EXPECT_EQ(second.role(), "handed-over");
  const auto lines = logged(2);
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0]["args"], nlohmann::json({""}));
  EXPECT_EQ(lines[0]["cwd"], "");
  EXPECT_EQ(lines[1]["args"][1], "x.pdf");
  EXPECT_EQ(first.stop(), 0);
}

TEST_F(TwoProcesses, APeerOfAnotherUserIsIgnored) {
  if (!test::running_as_root()) GTEST_SKIP() << "needs root to connect as another user";
  Probe first(socket, log, {});
  ASSERT_EQ(first.role(), "first");
  // Let the other user reach the socket; only the peer check stands in its way now.
  ASSERT_EQ(chmod(dir.path().c_str(), 0711), 0);
  ASSERT_EQ(chmod(socket.c_str(), 0777), 0);

  const pid_t intruder = fork();
  ASSERT_GE(intruder, 0);
  // The child leaves through _exit on each path. Returning would run the destructors of its
  // copies, which would kill the first probe and clean up the folder the parent still uses.
  if (intruder == 0) {
    // The group has to change first, because without root the process may no longer change it.
    if (setgid(65534) != 0 || setuid(65534) != 0) _exit(10);
    const int fd = socket_at(socket, ::connect);
    if (fd < 0) _exit(11);
    // The instance may hang up before the message is written; that is what it should do.
    const std::string message("/tmp\0\0app\0/tmp/intruder.pdf", 26);
    // Without MSG_NOSIGNAL a listener that has already hung up would end this child by SIGPIPE,
    // and the exit check below would fail.
    send(fd, message.data(), message.size(), MSG_NOSIGNAL);
    shutdown(fd, SHUT_WR);
    _exit(0);
  }
  int status = 0;
  ASSERT_EQ(waitpid(intruder, &status, 0), intruder);
  // The child must have connected, as a missing handoff would otherwise prove nothing about the
  // peer check.
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the intruder could not connect, status " << status;

  // Connections are served in order, so once this handoff is logged the intruder's was handled.
  Probe second(socket, log, {"mine.pdf"});
  EXPECT_EQ(second.role(), "handed-over");
  const auto lines = logged(1);
  // Gives a wrongly accepted handoff time to reach the log before the lines are counted again.
  std::this_thread::sleep_for(100ms);
  ASSERT_EQ(logged(1).size(), 1u);
  EXPECT_EQ(lines[0]["args"][1], "mine.pdf");
  EXPECT_EQ(first.stop(), 0);
}

TEST_F(TwoProcesses, AListenerOfAnotherUserGetsNothingAndTheLaunchRunsOnItsOwn) {
  if (!test::running_as_root()) GTEST_SKIP() << "needs root to listen as another user";
  // The other user has to create its socket in this folder, which needs write permission there.
  ASSERT_EQ(chmod(dir.path().c_str(), 0777), 0);
  int report[2];
  ASSERT_EQ(pipe(report), 0);
  // Another user's listener at our socket path: it reports that it listens, then how many bytes
  // the one connection it accepts brought.
  const pid_t other = fork();
  ASSERT_GE(other, 0);
  if (other == 0) {
    close(report[0]);
    // Ends the child if no launch ever connects, so the waitpid at the end cannot block for good.
    alarm(20);
    if (setgid(65534) != 0 || setuid(65534) != 0) _exit(10);
    const int fd = socket_at(socket, ::bind);
    if (fd < 0 || listen(fd, 1) != 0 || write(report[1], "L", 1) != 1) _exit(11);
    const int peer = accept(fd, nullptr, nullptr);
    std::size_t received = 0;
    char chunk[4096];
    // Counts until the peer closes the connection, so data sent late is included.
    for (ssize_t got; (got = read(peer, chunk, sizeof chunk)) > 0;) received += static_cast<std::size_t>(got);
    const std::string text = std::to_string(received);
    _exit(write(report[1], text.data(), text.size()) == static_cast<ssize_t>(text.size()) ? 0 : 12);
  }
  // Lets the read below return at once with no data if the child exits before it listens, instead
  // of blocking on a pipe this process holds open itself.
  close(report[1]);
  char listening = 0;
  ASSERT_EQ(read(report[0], &listening, 1), 1) << "the other user could not listen";

  Probe launch(socket, log, {"secret.pdf"});
  EXPECT_EQ(launch.role(), "unguarded");
  EXPECT_EQ(launch.wait_exit(), 0);
  // Zeroed and read one byte short, so the count is a terminated string for the comparison below.
  char received[32] = {};
  EXPECT_GT(read(report[0], received, sizeof received - 1), 0);
  // Zero bytes means that the launch sent neither its arguments nor its working directory to a
  // listener of another user.
  EXPECT_STREQ(received, "0") << "bytes the other user's listener got";
  close(report[0]);
  int status = 0;
  ASSERT_EQ(waitpid(other, &status, 0), other);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
}

}  // namespace
}  // namespace host
