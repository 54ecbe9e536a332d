// A child process saves the library over and over and is killed with SIGKILL at random moments;
// after every kill library.json must hold one complete text that was saved, never a mixture.
// bench/save_kill_bench runs the same rounds 1,000 times.
#include <gtest/gtest.h>

#include "save_kills.h"
#include "support.h"

namespace host {
namespace {

TEST(LibraryCrashSafety, AKilledSaveLeavesOneWholeSavedText) {
  test::TempDir home;
  test::ScopedEnv data_home("XDG_DATA_HOME", home.path());
  // Sizes from a few bytes to 256 KiB.
  const test::KillReport report = test::kill_saving_children(test::saved_texts(6), 200, 20240101);
  EXPECT_EQ(report.findings, std::vector<std::string>{});
  EXPECT_GE(report.texts_seen.size(), 3u) << "the children should have finished saves of several texts";
}

}  // namespace
}  // namespace host
