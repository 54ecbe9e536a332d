// 100 commands dispatched as the shell does it: task commands run on a pool of worker threads while
// the dispatching thread answers the immediate ones and a listener thread queues opened files. Each
// reply must be the one its own request asks for. Built with CHAEKPYEOLCHIM_TSAN, this is also the
// ThreadSanitizer's workload (bench/tsan.sh).
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

#include "lib/bridge.h"
#include "lib/intake.h"
#include "lib/state.h"
#include "support.h"

namespace host {
namespace {

using nlohmann::json;

// A hundred commands make 12 full rounds of the eight-way switch plus four more, so cases 0 to 3
// are sent 13 times and the others 12 times.
constexpr int kCommands = 100;
constexpr int kWorkers = 4;
constexpr int kOpenedFiles = 40;

// A worker pool: jobs run on kWorkers threads in the order they were queued.
class WorkerPool {
 public:
  WorkerPool() {
    for (int i = 0; i < kWorkers; ++i) threads_.emplace_back([this] { work(); });
  }
  // Waits for the whole queue, not just for the running jobs: workers leave only once jobs_ is
  // empty. The test depends on this, because it reads the replies after the pool's scope has
  // ended.
  ~WorkerPool() {
    {
      // Set under the mutex so that a worker which has just found nothing to do, but is not asleep
      // yet, cannot miss the notification and leave join() waiting for good.
      std::lock_guard lock(mutex_);
      closing_ = true;
    }
    ready_.notify_all();
    for (auto &thread : threads_) thread.join();
  }
  void push(std::function<void()> job) {
    {
      std::lock_guard lock(mutex_);
      jobs_.push_back(std::move(job));
    }
    ready_.notify_one();
  }

 private:
  void work() {
    for (;;) {
      std::unique_lock lock(mutex_);
      ready_.wait(lock, [this] { return closing_ || !jobs_.empty(); });
      // An empty queue gets past the wait only when closing_ is set. Jobs still queued at closing
      // are run first.
      if (jobs_.empty()) return;
      auto job = std::move(jobs_.front());
      jobs_.pop_front();
      // Released before the job runs; holding it would let only one job run at a time and would
      // block push().
      lock.unlock();
      job();
    }
  }
  std::mutex mutex_;
  std::condition_variable ready_;
  std::deque<std::function<void()>> jobs_;
  bool closing_ = false;
  std::vector<std::thread> threads_;
};

std::string text_of(const Reply &reply) { return std::string(reply.body.begin(), reply.body.end()); }

// The number keeps the keys apart, and the result is a well-formed key of ten hex digits: i = 4
// gives c0ffee1004.
std::string cover_key(int i) { return "c0ffee" + std::to_string(1000 + i); }

// Both the length and the fill byte follow from i, so a cover mixed up with another one shows. For
// i = 4 it is 2148 bytes of value 4.
Bytes cover_bytes(int i) { return Bytes(2000 + 37 * i, static_cast<std::uint8_t>(i)); }

// The dispatching thread builds each request together with a check for its reply, and either
// stores the reply at once or hands the task to the pool. No check runs until the pool and the
// listener have finished.
TEST(ConcurrentCommands, EachOfAHundredConcurrentCommandsGetsItsOwnResult) {
  test::TempDir home;
  test::ScopedEnv data_home("XDG_DATA_HOME", home.path());
  const std::string book = home / "book.pdf";
  std::string book_bytes(1 << 20, '\0');
  // Cut to a byte, i * 7 alone would repeat every 256 bytes. Adding i / 251 shifts the pattern, so
  // that a range read from a wrong offset is unlikely to look right.
  for (std::size_t i = 0; i < book_bytes.size(); ++i) book_bytes[i] = static_cast<char>(i * 7 + i / 251);
  test::write_file(book, book_bytes);
  const std::vector<std::string> texts = {"{\"books\":[]}", "[\"" + std::string(30'000, 'a') + "\"]",
                                          "{\"b\":\"" + std::string(5'000, 'b') + "\"}"};

  StateRegistry state;
  PendingFiles &pending = state.manage<PendingFiles>();
  state.manage<LibraryLock>();
  // Run to its end before any other command, so that every load_library finds a text that was
  // saved.
  const Reply first_save = std::get<Task>(dispatch(state, {"save_library", json{{"json", texts[0]}}, {}}))();
  ASSERT_EQ(text_of(first_save), "null");

  // What each command must give, checked after every thread has finished.
  std::vector<Reply> replies(kCommands);
  std::vector<std::function<void(const Reply &)>> checks(kCommands);
  std::atomic<int> emitted = 0;
  std::thread listener([&] {
    for (int i = 0; i < kOpenedFiles; ++i) {
      queue_opened_files(pending, {"/books/" + std::to_string(i) + ".pdf"}, [&] { ++emitted; });
    }
  });
  {
    WorkerPool pool;
    // The first command to use this is 13, and by then commands 4 and 12 have set it. Command 5
    // asks for its own unsaved key, so -1 never reaches cover_key.
    int last_saved_cover = -1;
    for (int i = 0; i < kCommands; ++i) {
      Request request;
      switch (i % 8) {
        case 0:
          request = {"save_library", json{{"json", texts[i % 3]}}, {}};
          checks[i] = [](const Reply &reply) { EXPECT_EQ(text_of(reply), "null"); };
          break;
        case 1:
          request = {"load_library", json::object(), {}};
          // The reply is a JSON string holding the library text. Which save came last is not
          // fixed, so each of the three texts is right, but a mixture of two is not. A failure
          // prints the size only, as a text can be 30,000 characters long.
          checks[i] = [&texts](const Reply &reply) {
            const json loaded = json::parse(text_of(reply));
            EXPECT_TRUE(std::find(texts.begin(), texts.end(), loaded) != texts.end()) << text_of(reply).size();
          };
          break;
        case 2: {
          // Every range ends inside the 1 MiB book, so none is cut short: the furthest, for i =
          // 98, starts at 977354 and ends at 981744.
          const std::uint64_t offset = 9973u * i, length = 4096 + 3u * i;
          request = {"read_range", json{{"path", book}, {"offset", offset}, {"length", length}}, {}};
          checks[i] = [&book_bytes, offset, length](const Reply &reply) {
            EXPECT_EQ(text_of(reply), book_bytes.substr(offset, length));
          };
          break;
        }
        case 3:
          request = {"file_info", json{{"path", book}}, {}};
          checks[i] = [&book_bytes](const Reply &reply) {
            EXPECT_EQ(json::parse(text_of(reply)).at("size"), book_bytes.size());
          };
          break;
        case 4:
          request = {"cover_save", cover_bytes(i), {{"x-cover-key", cover_key(i)}}};
          checks[i] = [](const Reply &reply) { EXPECT_EQ(text_of(reply), "null"); };
          last_saved_cover = i;
          break;
        case 5:
          // The UI saves a cover only after its load came back empty, so a load never meets a save
          // of its own key: here it asks for a key saved before, or for one never saved.
          request = {"cover_load", json{{"key", cover_key(i % 16 == 5 ? i : last_saved_cover)}}, {}};
          checks[i] = [expected = i % 16 == 5 ? Bytes() : cover_bytes(last_saved_cover)](const Reply &reply) {
            EXPECT_EQ(reply.body, expected);
          };
          break;
        case 6:
          // The data folder lies under this same directory, yet the book must be the only entry
          // listed.
          request = {"list_pdfs", json{{"directory", home.path()}}, {}};
          checks[i] = [&book](const Reply &reply) { EXPECT_EQ(json::parse(text_of(reply)), json::array({book})); };
          break;
        default:
          request = {"take_pending_files", json::object(), {}};
          checks[i] = [](const Reply &reply) { EXPECT_TRUE(json::parse(text_of(reply)).is_array()); };
      }
      auto outcome = dispatch(state, request);
      if (auto *task = std::get_if<Task>(&outcome)) {
        // Each job writes only its own slot, and the vector never grows, so the workers need no
        // lock for the replies. i is captured by value because the loop goes on changing it.
        pool.push([&replies, i, task = std::move(*task)] { replies[i] = task(); });
      } else {
        replies[i] = std::get<Reply>(outcome);
      }
    }
  }
  // Joined before the last take below, which would otherwise miss files still to be queued.
  listener.join();

  json taken = json::array();
  for (int i = 0; i < kCommands; ++i) {
    SCOPED_TRACE("command " + std::to_string(i) + ": " + std::to_string(i % 8));
    ASSERT_EQ(replies[i].status, Reply::Status::Ok) << text_of(replies[i]);
    checks[i](replies[i]);
    // Each take empties the queue, so joining the lists in command order gives back the order of
    // queuing, provided the takes ran in that order.
    if (i % 8 == 7) {
      for (const json &path : json::parse(text_of(replies[i]))) taken.push_back(path);
    }
  }
  // Picks up what the listener queued after the last take command, number 95.
  const json rest = take_pending_files(pending);
  for (const json &path : rest) taken.push_back(path);
  json opened = json::array();
  for (int i = 0; i < kOpenedFiles; ++i) opened.push_back("/books/" + std::to_string(i) + ".pdf");
  EXPECT_EQ(taken, opened) << "every opened file is taken once, in the order it came";
  EXPECT_EQ(emitted, kOpenedFiles);
}

}  // namespace
}  // namespace host
