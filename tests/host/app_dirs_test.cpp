/*
 * Checks which folder app_data_dir picks from the environment. Both tests set HOME and
 * XDG_DATA_HOME through test::ScopedEnv before the call, because the answer depends on them.
 */
#include "lib/app_dirs.h"

#include <gtest/gtest.h>

#include "support.h"

namespace host {
namespace {

TEST(AppDataDir, FollowsTheXdgDataHomeRules) {
#ifdef __APPLE__
  GTEST_SKIP() << "Application Support on macOS";
#endif
  // An absolute XDG_DATA_HOME is used as given. Unset, empty and relative values lead to
  // .local/share under HOME.
  const struct {
    std::optional<std::string> data_home;
    std::string expected;
  } cases[] = {
      {"/data", "/data/app.chaekpyeolchim.desktop"},
      {std::nullopt, "/home/reader/.local/share/app.chaekpyeolchim.desktop"},
      {"", "/home/reader/.local/share/app.chaekpyeolchim.desktop"},
      {"relative/data", "/home/reader/.local/share/app.chaekpyeolchim.desktop"},
  };
  test::ScopedEnv home("HOME", "/home/reader");
  for (const auto &c : cases) {
    SCOPED_TRACE(c.data_home.value_or("(unset)"));
    test::ScopedEnv data_home("XDG_DATA_HOME", c.data_home);
    const auto folder = app_data_dir();
    ASSERT_TRUE(folder) << folder.error();
    EXPECT_EQ(folder.value().string(), c.expected);
  }
}

TEST(AppDataDir, WithoutHomeVariableUsesTheAccountsHomeFolder) {
  test::ScopedEnv home("HOME", std::nullopt);
  test::ScopedEnv data_home("XDG_DATA_HOME", std::nullopt);
  const auto folder = app_data_dir();
  ASSERT_TRUE(folder) << folder.error();
  EXPECT_TRUE(folder.value().string().ends_with("app.chaekpyeolchim.desktop"));
  // The account's real home folder differs between machines, so the test settles for an absolute
  // path with the right ending.
  EXPECT_EQ(folder.value().string()[0], '/');
}

}  // namespace
}  // namespace host
