// A child process saves the library over and over and is killed with SIGKILL at random moments;
// after every kill library.json must hold one complete text that was saved, never a mixture.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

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
    // Sizes from a few bytes to 1 MiB, so kills land inside writes as well as between them.
    const std::size_t padding = i == 0 ? 0 : std::size_t{1} << (4 * i);
    texts.push_back("{\"save\":" + std::to_string(i) + ",\"pad\":\"" + std::string(std::min<std::size_t>(padding, 1 << 20), 'x') + "\"}");
  }
  return texts;
}

[[noreturn]] void save_forever(const std::vector<std::string> &texts, std::size_t first) {
  LibraryLock lock;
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

  for (int kill_number = 0; kill_number < kKills; ++kill_number) {
    const std::size_t first = random() % texts.size();
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) save_forever(texts, first);
    usleep(std::uniform_int_distribution<useconds_t>(0, 8000)(random));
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
