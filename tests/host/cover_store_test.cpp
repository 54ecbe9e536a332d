/*
 * Checks that covers are kept as one .jpg file per key, that malformed keys are refused before any
 * file is touched, and that a failing save leaves the earlier cover in place. The fixture points
 * XDG_DATA_HOME at a temporary folder, so each test starts without an app folder. Its two helpers
 * turn a result into one string, either the reply or "error: " and the message, which lets a test
 * compare success and failure in the same way.
 */
#include "lib/cover_store.h"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <filesystem>

#include "support.h"

namespace host {
namespace {

// Two rows are easy to break. The NUL row passes the length 9, since without it the string would
// end at the NUL and become the valid key 0123abcd. The last row has full-width digits of three
// bytes each, 16 bytes in all, so its length is fine and only the digit test refuses it.
TEST(CoverKey, AllowsEightToSixtyFourHexDigits) {
  const struct {
    std::string key;
    bool valid;
  } cases[] = {
      {"0123abcd", true},
      {std::string(64, 'f'), true},
      {"0123ABCDef", true},
      {"0123abc", false},
      {std::string(65, 'f'), false},
      {"0123456789abcdeg", false},
      {"", false},
      {"../../../../etc/x", false},
      {"0123abcd/", false},
      {"0123abcd\t", false},
      {"0123abcd ", false},
      {std::string("0123abcd\0", 9), false},
      {"０１２３abcd", false},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.key);
    EXPECT_EQ(is_valid_cover_key(c.key), c.valid);
  }
}

class CoverStore : public testing::Test {
 protected:
  // Must stay the first member, as data_home and covers are initialised from it.
  test::TempDir home;
  test::ScopedEnv data_home{"XDG_DATA_HOME", home.path()};
  const std::string covers = home / "app.chaekpyeolchim.desktop/covers";

  // A key of nullopt stands for a request without one. fail_operation makes the file operation of
  // that number fail, counted from 1; 0 lets all of them work.
  std::string save(std::optional<std::string_view> key, std::string_view body, int fail_operation = 0) {
    const auto bytes = std::span(reinterpret_cast<const std::uint8_t *>(body.data()), body.size());
    const auto saved = cover_save(key, bytes, fail_operation);
    return saved ? saved.value().dump() : "error: " + saved.error();
  }
  std::string load(std::string_view key) {
    const auto loaded = cover_load(key);
    return loaded ? std::string(loaded.value().begin(), loaded.value().end()) : "error: " + loaded.error();
  }
};

TEST_F(CoverStore, LoadsEmptyBeforeAnythingWasSavedAndCreatesNothing) {
  EXPECT_EQ(load("0123456789abcdef"), "");
  EXPECT_FALSE(test::exists(home / "app.chaekpyeolchim.desktop"));
}

TEST_F(CoverStore, GivesBackExactlyTheLastBodySavedUnderAKey) {
  // The explicit length keeps the NUL bytes; without it the string would end after four bytes.
  const std::string jpeg("\xFF\xD8\xFF\xE0\0\x10JFIF\0", 11);
  // The longer body goes first, so that a save which left old bytes behind would show as a tail of
  // x.
  EXPECT_EQ(save("0123456789abcdef", jpeg + std::string(5000, 'x')), "null");
  EXPECT_EQ(save("0123456789abcdef", jpeg), "null");
  EXPECT_EQ(load("0123456789abcdef"), jpeg);
  EXPECT_EQ(save("0123456789ABCDEF", ""), "null");
  EXPECT_TRUE(test::exists(covers + "/0123456789ABCDEF.jpg")) << "the key's letter case is kept";
  // An empty cover loads just like one never saved, which is why the file itself is looked for
  // above.
  EXPECT_EQ(load("0123456789ABCDEF"), "");
}

TEST_F(CoverStore, MalformedKeysTouchNoFile) {
  for (const std::string key : {"0123abc", "../../library", "0123456789abcdeg"}) {
    SCOPED_TRACE(key);
    EXPECT_EQ(load(key), "error: 잘못된 표지 키");
    EXPECT_EQ(save(key, "x"), "error: 잘못된 표지 키");
  }
  EXPECT_EQ(save(std::nullopt, "x"), "error: 잘못된 표지 키");
  EXPECT_FALSE(test::exists(home / "app.chaekpyeolchim.desktop"));
}

TEST_F(CoverStore, FileSystemFailuresCarryTheSystemText) {
  // A folder under the cover's own name makes both the load and the save fail at the last path
  // component. Further down, a plain file takes the place of the covers folder, so the save fails
  // on creating the folder and the load on passing through it.
  std::filesystem::create_directories(covers + "/0123456789abcdef.jpg");
  EXPECT_EQ(load("0123456789abcdef"), "error: Is a directory (os error 21)");
  EXPECT_EQ(save("0123456789abcdef", "x"), "error: Is a directory (os error 21)");
  std::filesystem::remove_all(covers);
  test::write_file(covers, "a file where the folder should be");
  EXPECT_EQ(save("0123456789abcdef", "x"), "error: File exists (os error 17)");
  EXPECT_EQ(load("0123456789abcdef"), "error: Not a directory (os error 20)");
}

TEST_F(CoverStore, APipeInPlaceOfACoverHoldsUpNeitherALoadNorASave) {
  std::filesystem::create_directories(covers);
  // Opening a pipe for reading normally waits for a writer, and there is none here. The load has
  // to give an empty body instead, and the save has to put a regular file in the pipe's place.
  ASSERT_EQ(mkfifo((covers + "/0123456789abcdef.jpg").c_str(), 0600), 0);
  EXPECT_EQ(load("0123456789abcdef"), "");
  EXPECT_EQ(save("0123456789abcdef", "x"), "null");
  EXPECT_EQ(load("0123456789abcdef"), "x");
}

// Makes the 1st, 2nd, 3rd … file operation of a save fail in turn: the cover must keep its previous
// bytes each time, no temporary file may stay behind, and the save without a fault stores it whole.
TEST_F(CoverStore, AFailureAtAnyStepKeepsThePreviousCoverAndLeavesNoTemporaryFile) {
  const std::string key = "0123456789abcdef";
  const std::string old_cover = "old cover", new_cover = "new cover";
  ASSERT_EQ(save(key, old_cover), "null");
  int failures = 0;
  for (int operation = 1;; ++operation) {
    SCOPED_TRACE("failing operation " + std::to_string(operation));
    const std::string result = save(key, new_cover, operation);
    // A number beyond the last operation hits nothing, so the first save that succeeds ends the
    // loop.
    if (result == "null") break;
    ++failures;
    EXPECT_EQ(result, "error: Input/output error (os error 5)");
    EXPECT_EQ(load(key), old_cover);
    std::vector<std::string> names;
    for (const auto &entry : std::filesystem::directory_iterator(covers)) names.push_back(entry.path().filename());
    EXPECT_EQ(names, std::vector<std::string>{key + ".jpg"});
    ASSERT_LT(operation, 20) << "the save never succeeded";
  }
  // A save has exactly five operations that can fail, so the sixth round succeeds. Adding or
  // removing a file operation in cover_save changes this number.
  EXPECT_EQ(failures, 5);
  EXPECT_EQ(load(key), new_cover);
}

}  // namespace
}  // namespace host
