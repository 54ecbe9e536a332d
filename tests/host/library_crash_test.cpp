// A child process saves the library over and over and is killed with SIGKILL at random moments;
// after every kill library.json must hold one complete text that was saved, never a mixture.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <random>
#include <set>

#include "lib/library_file.h"
#include "support.h"

namespace host {
namespace {

constexpr int kKills = 200;

std::vector<std::string> saved_texts() {
  std::vector<std::string> texts;
  for (std::size_t i = 0; i < 6; ++i) {
    // Sizes from a few bytes to 256 KiB, so kills land inside writes as well as between them.
    const std::size_t padding = i == 0 ? 0 : std::size_t{1} << (2 + 3 * i);
    texts.push_back("{\"save\":" + std::to_string(i) + ",\"pad\":\"" + std::string(padding, 'x') + "\"}");
  }
  return texts;
}

[[noreturn]] void save_forever(const std::vector<std::string> &texts, std::size_t first, int started) {
  LibraryLock lock;
  if (write(started, "s", 1) != 1) _exit(4);
  for (std::size_t i = first;; ++i) {
    if (!save_library(lock, texts[i % texts.size()])) _exit(3);
  }
}

TEST(LibraryCrashSafety, AKilledSaveLeavesOneWholeSavedText) {
  test::TempDir home;
  test::ScopedEnv data_home("XDG_DATA_HOME", home.path());
  const std::string library = home / "app.chaekpyeolchim.desktop/library.json";
  const std::vector<std::string> texts = saved_texts();
  std::mt19937 random(20240101);
  std::set<std::size_t> seen;

  // Kills are spread over about two saves, whatever a save costs on this machine and build.
  LibraryLock lock;
  const auto cycle_start = std::chrono::steady_clock::now();
  for (const auto &text : texts) ASSERT_TRUE(save_library(lock, text));
  const auto save_time = (std::chrono::steady_clock::now() - cycle_start) / texts.size();
  const auto max_delay = std::chrono::duration_cast<std::chrono::microseconds>(2 * save_time).count();
  std::filesystem::remove(library);

  for (int kill_number = 0; kill_number < kKills; ++kill_number) {
    const std::size_t first = random() % texts.size();
    int started[2];
    ASSERT_EQ(pipe(started), 0);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) save_forever(texts, first, started[1]);
    // Count from the moment the child saves, not from the fork, which is slow under sanitizers.
    char byte;
    ASSERT_EQ(read(started[0], &byte, 1), 1);
    close(started[0]);
    close(started[1]);
    usleep(static_cast<useconds_t>(std::uniform_int_distribution<long long>(0, max_delay)(random)));
    ASSERT_EQ(kill(child, SIGKILL), 0);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status)) << "the saving child stopped by itself, status " << status;

    const auto text = test::read_file(library);
    if (!text) continue;  // killed before its first save finished
    const auto match = std::find(texts.begin(), texts.end(), *text);
    ASSERT_NE(match, texts.end()) << "after kill " << kill_number << ", library.json holds " << text->size()
                                  << " bytes that were never saved as one text";
    seen.insert(static_cast<std::size_t>(match - texts.begin()));
  }
  EXPECT_GE(seen.size(), 3u) << "the children should have finished saves of several texts";
}

}  // namespace
}  // namespace host
