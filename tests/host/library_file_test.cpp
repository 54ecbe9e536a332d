/*
 * Checks the library file from the text check through saving to loading. A save checks its text as
 * JSON, takes the LibraryLock, may copy the current file aside, and then replaces library.json by
 * way of a .tmp file; a load takes no lock and returns the text as a JSON string without parsing
 * it. The fixture gives each test its own data folder, and its helpers turn results into strings.
 * The later tests make single file operations fail and run saves and loads side by side, to show
 * that library.json holds one whole text throughout.
 */
#include "lib/library_file.h"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <regex>
#include <stdexcept>
#include <thread>

#include "support.h"

namespace host {
namespace {

std::string nested_arrays(int depth) { return std::string(depth, '[') + std::string(depth, ']'); }

// Each level opens with five characters, so level n starts at column 5 * (n - 1) + 1. That is
// where the 636 expected below for level 128 comes from.
std::string nested_objects(int depth) {
  std::string text;
  for (int i = 0; i < depth; ++i) text += "{\"a\":";
  text += "1";
  return text + std::string(depth, '}');
}

TEST(CheckJsonText, AcceptsExactlyOneValueNestedAtMost127Levels) {
  const struct {
    std::string text;
    std::string failure;  // empty when accepted; otherwise the message's ending
  } cases[] = {
      {"42", ""},
      {" \n\t{\"books\": []}\r\n ", ""},
      {"\"\\u0000 책\"", ""},
      {"null", ""},
      {nested_arrays(127), ""},
      {nested_objects(127), ""},
      {"[" + nested_objects(126) + "]", ""},
      {"", " at line 1 column 0"},
      {"   \n  ", " at line 2 column 2"},
      {"{} x", " at line 1 column 4"},
      {"{}{}", " at line 1 column 3"},
      {"[1,]", " at line 1 column 4"},
      {"{\n  \"a\": ]\n}", " at line 2 column 8"},
      {"nul", " at line 1 column 3"},
      {"'text'", " at line 1 column 1"},
      {nested_arrays(128), " at line 1 column 128"},
      {nested_objects(128), " at line 1 column 636"},
      {"[\n" + nested_arrays(127) + "\n]", " at line 2 column 127"},
      {"\xEF\xBB\xBF{}", " at line 1 column 1"},
  };
  // Checks that the message ends with a position in the right form, while c.failure below checks
  // the numbers themselves.
  const std::regex ending(" at line [0-9]+ column [0-9]+$");
  for (const auto &c : cases) {
    // Shortened because the nested texts run to hundreds of characters.
    SCOPED_TRACE(c.text.substr(0, 40));
    const auto checked = check_json_text(c.text);
    if (c.failure.empty()) {
      EXPECT_TRUE(checked) << checked.error();
      continue;
    }
    ASSERT_FALSE(checked);
    EXPECT_TRUE(std::regex_search(checked.error(), ending)) << checked.error();
    EXPECT_TRUE(checked.error().ends_with(c.failure)) << checked.error();
    // The position alone is not enough: at least six more characters must come before it.
    EXPECT_GT(checked.error().size(), c.failure.size() + 5) << "the message describes the fault";
  }
}

TEST(CheckJsonText, SaysWhatIsWrong) {
  EXPECT_NE(check_json_text(nested_arrays(128)).error().find("127"), std::string::npos);
  EXPECT_NE(check_json_text("").error().find("end of input"), std::string::npos);
  EXPECT_NE(check_json_text("{} x").error().find("expected end of input"), std::string::npos);
}

class LibraryFile : public testing::Test {
 protected:
  test::TempDir home;
  // Points to a folder that does not exist yet, so a test can tell whether a load or a save
  // created it.
  test::ScopedEnv data_home{"XDG_DATA_HOME", home / "data"};
  const std::string folder = home / "data/app.chaekpyeolchim.desktop";
  const std::string library = folder + "/library.json";
  LibraryLock lock;

  // Returns the bare error message, while load() puts "error: " in front of it.
  std::string save(std::string_view text, SaveOptions options = {}) {
    const auto saved = save_library(lock, text, options);
    if (!saved) return saved.error();
    EXPECT_TRUE(saved.value().is_null());
    return "saved";
  }
  std::string load() {
    const auto loaded = load_library();
    return loaded ? loaded.value().dump() : "error: " + loaded.error();
  }
  // The folder must exist, as directory_iterator throws otherwise. The names are sorted because a
  // directory is listed in no fixed order.
  std::vector<std::string> set_aside_files() {
    std::vector<std::string> names;
    for (const auto &entry : std::filesystem::directory_iterator(folder)) {
      const std::string name = entry.path().filename().string();
      if (name.starts_with("library.json.bad-")) names.push_back(name);
    }
    std::sort(names.begin(), names.end());
    return names;
  }
};

TEST_F(LibraryFile, FirstRunLoadsNullAndTheFirstSaveCreatesTheFolder) {
  EXPECT_EQ(load(), "null");
  EXPECT_FALSE(test::exists(home / "data")) << "a load creates nothing";
  EXPECT_EQ(save("42"), "saved");
  EXPECT_EQ(test::read_file(library), "42");
  EXPECT_FALSE(test::exists(library + ".tmp"));
  // The text comes back as a JSON string, not as the number 42.
  EXPECT_EQ(load(), "\"42\"");
}

TEST_F(LibraryFile, SavesTheTextExactlyAsGiven) {
  const std::string text = " {\"books\":[{\"path\":\"/책/a.pdf\",\"lastPage\":3}]}\n";
  EXPECT_EQ(save(text), "saved");
  EXPECT_EQ(test::read_file(library), text);
  EXPECT_EQ(load(), nlohmann::json(text).dump());
}

TEST_F(LibraryFile, RefusedTextsTouchNothing) {
  ASSERT_EQ(save("[1]"), "saved");
  // Each text fails the JSON check in its own way: empty, trailing text, too deep, and cut off.
  for (const std::string &text : {std::string(), std::string("{} x"), nested_arrays(128), std::string("{")}) {
    SCOPED_TRACE(text.substr(0, 20));
    EXPECT_NE(save(text), "saved");
    EXPECT_EQ(test::read_file(library), "[1]");
    EXPECT_FALSE(test::exists(library + ".tmp"));
  }
}

TEST_F(LibraryFile, ALeftoverTemporaryFileIsIgnoredAndReused) {
  ASSERT_EQ(save("\"old\""), "saved");
  // Longer than the text saved next, so that a save which did not clear the old temporary file
  // would leave a tail behind "[]".
  test::write_file(library + ".tmp", "a much longer text from a save that failed half-way");
  EXPECT_EQ(load(), nlohmann::json("\"old\"").dump());
  EXPECT_EQ(save("[]"), "saved");
  EXPECT_EQ(test::read_file(library), "[]");
  EXPECT_FALSE(test::exists(library + ".tmp"));
}

TEST_F(LibraryFile, LoadFailuresCarryTheirReason) {
  std::filesystem::create_directories(folder);
  // A lone FF byte is never valid UTF-8. That is all a load checks: the empty file and the text
  // that is not JSON, written next, are both returned as they stand.
  test::write_file(library, "{\"a\":\"\xFF\"}");
  EXPECT_EQ(load(), "error: stream did not contain valid UTF-8");
  test::write_file(library, "");
  EXPECT_EQ(load(), "\"\"");
  test::write_file(library, "not json at all");
  EXPECT_EQ(load(), "\"not json at all\"");
  std::filesystem::remove(library);
  std::filesystem::create_directory(library);
  EXPECT_EQ(load(), "error: Is a directory (os error 21)");
  EXPECT_EQ(save("1"), "Is a directory (os error 21)");
}

TEST_F(LibraryFile, AFolderThatCannotBeCreatedFailsTheSave) {
  // The file sits one level above the app folder, so creating that folder has to pass through it
  // and fails.
  test::write_file(home / "data", "a file where the folder should be");
  EXPECT_EQ(save("1"), "Not a directory (os error 20)");
  EXPECT_EQ(load(), "error: Not a directory (os error 20)") << "only a missing folder means no library";
}

TEST_F(LibraryFile, APoisonedLockFailsEveryLaterSave) {
  ASSERT_EQ(save("1"), "saved");
  try {
    // The guard is destroyed while the exception unwinds the stack, and that is what poisons the
    // lock.
    auto guard = lock.lock();
    throw std::runtime_error("a save failed inside");
  } catch (const std::runtime_error &) {
  }
  // Tried twice because a refused save must not clear the poison for the next one.
  for (int i = 0; i < 2; ++i) EXPECT_EQ(save("2"), "poisoned lock: another task failed inside");
  EXPECT_EQ(test::read_file(library), "1");
  EXPECT_EQ(save("{"), check_json_text("{").error()) << "the text is checked before the lock";
}

TEST_F(LibraryFile, SetAsideKeepsTheCurrentBytesInANewFile) {
  EXPECT_EQ(save("1", {.set_aside = true}), "saved");
  EXPECT_TRUE(set_aside_files().empty()) << "nothing to keep on the first save";

  // Written directly, because save() would refuse broken JSON.
  test::write_file(library, "{\"books\": [broken");
  EXPECT_EQ(save("2"), "saved");
  EXPECT_TRUE(set_aside_files().empty()) << "only when asked";

  test::write_file(library, "{\"books\": [broken");
  // Taken before the save, as a lower bound for the milliseconds in the copy's name. Both are
  // whole milliseconds, so they may be equal.
  const auto before = std::chrono::system_clock::now();
  EXPECT_EQ(save("3", {.set_aside = true}), "saved");
  const auto kept = set_aside_files();
  ASSERT_EQ(kept.size(), 1u);
  EXPECT_EQ(test::read_file(folder + "/" + kept[0]), "{\"books\": [broken");
  const long long ms = std::stoll(kept[0].substr(std::string("library.json.bad-").size()));
  EXPECT_GE(ms, std::chrono::duration_cast<std::chrono::milliseconds>(before.time_since_epoch()).count());
  EXPECT_EQ(test::read_file(library), "3");
}

TEST_F(LibraryFile, SetAsideNeverOverwritesAnEarlierCopy) {
  ASSERT_EQ(save("\"current\""), "saved");
  const long long now =
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch())
          .count();
  constexpr int kTaken = 3000;  // covers the names of the next three seconds
  // Takes every name from now to now + 2999. Whether the save starts inside that span and has to
  // pass over the taken names, or starts after it, its copy must get now + 3000 or later.
  for (long long ms = now; ms < now + kTaken; ++ms) {
    test::write_file(folder + "/library.json.bad-" + std::to_string(ms), "earlier");
  }
  EXPECT_EQ(save("1", {.set_aside = true}), "saved");
  const auto kept = set_aside_files();
  ASSERT_EQ(kept.size(), kTaken + 1u);
  int copies = 0;
  for (const auto &name : kept) {
    const auto bytes = test::read_file(folder + "/" + name);
    if (bytes == "\"current\"") {
      ++copies;
      // 17 is the length of "library.json.bad-", so only the milliseconds are left to parse.
      EXPECT_GE(std::stoll(name.substr(17)), now + kTaken);
    } else {
      EXPECT_EQ(bytes, "earlier");
    }
  }
  EXPECT_EQ(copies, 1);
}

TEST_F(LibraryFile, AFailedSetAsideFailsTheSaveAndTouchesNothingElse) {
  std::filesystem::create_directories(folder);
  std::filesystem::create_directory(library);  // cannot be read as a file
  // The current file cannot be copied, so the save stops there, before it writes a temporary file.
  EXPECT_EQ(save("1", {.set_aside = true}), "Is a directory (os error 21)");
  EXPECT_FALSE(test::exists(library + ".tmp"));
  EXPECT_TRUE(set_aside_files().empty());
}

// Makes the 1st, 2nd, 3rd … file operation of a save fail in turn: every failed save must leave
// library.json with its previous text, every set-aside copy whole, and the next save must work.
TEST_F(LibraryFile, AFailureAtAnyStepKeepsThePreviousText) {
  for (const bool set_aside : {false, true}) {
    SCOPED_TRACE(set_aside ? "with set_aside" : "plain");
    ASSERT_EQ(save("{\"version\":\"old\"}"), "saved");
    int failures = 0;
    for (int operation = 1;; ++operation) {
      SCOPED_TRACE("failing operation " + std::to_string(operation));
      const std::string result = save("{\"version\":\"new\"}", {.set_aside = set_aside, .fail_operation = operation});
      // Once the number is higher than the count of operations no fault is hit, and the save goes
      // through.
      if (result == "saved") break;
      ++failures;
      EXPECT_EQ(result, "Input/output error (os error 5)");
      EXPECT_EQ(test::read_file(library), "{\"version\":\"old\"}");
      // Copies from earlier failed rounds are still in the folder, so each round checks all of
      // them again.
      for (const auto &name : set_aside_files()) EXPECT_EQ(test::read_file(folder + "/" + name), "{\"version\":\"old\"}");
      ASSERT_LT(operation, 50) << "the save never succeeded";
    }
    // Setting the old text aside adds at least three operations that can fail to the five of a
    // plain save.
    EXPECT_GE(failures, set_aside ? 8 : 5);
    EXPECT_EQ(test::read_file(library), "{\"version\":\"new\"}");
    EXPECT_FALSE(test::exists(library + ".tmp"));
    // Clears the copies and the new text, so that the next pass starts from an empty state too.
    std::filesystem::remove_all(folder);
  }
}

TEST_F(LibraryFile, LoadsDuringSavesSeeOneWholeText) {
  // The texts differ in letter and in length, 20,004 and 10,008 bytes, so a part of one or a blend
  // of both equals neither.
  const std::string a = "[\"" + std::string(20'000, 'a') + "\"]";
  const std::string b = "{\"b\":\"" + std::string(10'000, 'b') + "\"}";
  ASSERT_EQ(save(a), "saved");
  std::thread saver([&] {
    for (int i = 0; i < 40; ++i) EXPECT_EQ(save(i % 2 ? a : b), "saved");
  });
  for (int i = 0; i < 200; ++i) {
    // Loading takes no lock, so only the way a save replaces the file keeps a reader from seeing
    // half a text.
    const auto loaded = load_library();
    ASSERT_TRUE(loaded) << loaded.error();
    const auto text = loaded.value().get<std::string>();
    ASSERT_TRUE(text == a || text == b) << "a mixture of " << text.size() << " bytes";
  }
  saver.join();
}

TEST_F(LibraryFile, ConcurrentSavesTakeTurns) {
  std::vector<std::thread> savers;
  for (int t = 0; t < 4; ++t) {
    savers.emplace_back([&, t] {
      // Thread t pads its array with 10,000 * t spaces, giving texts of 5, 10,005, 20,005 and
      // 30,005 bytes. If two saves wrote over each other, a short text could be left with the end
      // of a longer one behind it, and the JSON check below would refuse that.
      for (int i = 0; i < 10; ++i) EXPECT_EQ(save("[" + std::to_string(t) + "," + std::string(10'000 * t, ' ') + "0]"), "saved");
    });
  }
  for (auto &saver : savers) saver.join();
  const auto text = test::read_file(library);
  ASSERT_TRUE(text);
  EXPECT_TRUE(check_json_text(*text)) << "the file holds one whole text";
  EXPECT_FALSE(test::exists(library + ".tmp"));
}

}  // namespace
}  // namespace host
