/*
 * Checks how PDF files reach the app: paths are picked from command-line arguments or from file
 * URLs, then queued in PendingFiles until the UI takes them. Arguments are tested against the
 * disk, so their fixture builds real files, links and a pipe, while URLs are judged by their text
 * alone. Queuing adds the paths first and signals afterwards, and a take hands over the whole
 * queue and empties it.
 */
#include "lib/intake.h"

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "support.h"

namespace host {
namespace {

using Paths = std::vector<std::string>;

// Trailing slashes and "/." are dropped before the last name is examined, so "a/b.pdf//./" counts,
// but ".." is a name of its own. A dot that starts the name begins no extension: ".pdf" has none,
// while "..pdf" is "." followed by one. The last literal is split because d and f are hex digits
// and would be read as part of the \x90 escape.
TEST(HasPdfExtension, TakesOnlyAThreeLetterPdfExtensionOfTheFileName) {
  const struct {
    const char *path;
    bool pdf;
  } cases[] = {
      {"Book.PDF", true},        {"book.Pdf", true},       {"..pdf", true},
      {"/a/b/책.pdf", true},     {"a/b.pdf/", true},       {"a/b.pdf/.", true},
      {"a/b.pdf//./", true},     {"book.pdf.zip", false},  {"book.pd", false},
      {"book.", false},          {".pdf", false},          {"dir/.pdf", false},
      {"book", false},           {"pdf", false},           {"book.pdff", false},
      {"a.pdf/..", false},       {"", false},              {"/", false},
      {".", false},              {"book.pdf ", false},     {"book.\xEF\xBD\x90" "df", false},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(has_pdf_extension(c.path), c.pdf);
  }
}

class PdfPathsFromArgs : public testing::Test {
 protected:
  // Besides two real PDFs this lays out names that end in .pdf but are a folder, a dangling link
  // and a pipe, all of which must be left out. A link to a regular file counts and keeps its own
  // name.
  void SetUp() override {
    test::write_file(dir / "a.pdf", "%PDF");
    test::write_file(dir / "notes.txt", "text");
    test::write_file(dir / "b c.PDF", "%PDF");
    test::write_file(dir / "bad-\xFF.pdf", "%PDF");  // only reachable by its raw bytes
    ASSERT_EQ(mkdir((dir / "x.pdf").c_str(), 0700), 0);
    ASSERT_EQ(symlink("a.pdf", (dir / "link.pdf").c_str()), 0);
    ASSERT_EQ(symlink("gone.pdf", (dir / "broken.pdf").c_str()), 0);
    ASSERT_EQ(mkfifo((dir / "pipe.pdf").c_str(), 0600), 0);
  }
  test::TempDir dir;
};

TEST_F(PdfPathsFromArgs, KeepsExistingPdfFilesInArgumentOrder) {
  const std::string absolute = dir / "a.pdf";
  // The first entry is the program's own name. a.pdf is given three times, once by its absolute
  // path, and must come back three times: duplicates are kept.
  const Paths args = {"/usr/bin/chaekpyeolchim.pdf", "a.pdf", "notes.txt", "x.pdf", "link.pdf", "broken.pdf",
                      "pipe.pdf", "missing.pdf", "b c.PDF", "bad-\xFF.pdf", absolute, "a.pdf"};
  const struct {
    std::string working_dir;
    Paths expected;
  } cases[] = {
      {dir.path(), {dir / "a.pdf", dir / "link.pdf", dir / "b c.PDF", absolute, dir / "a.pdf"}},
      {dir.path() + "/", {dir / "a.pdf", dir / "link.pdf", dir / "b c.PDF", absolute, dir / "a.pdf"}},
      // A launch that could not tell its folder: relative paths stay relative, tested against the cwd.
      {std::string(), {"a.pdf", "link.pdf", "b c.PDF", absolute, "a.pdf"}},
  };
  // Needed by the case with an empty working_dir, where relative names are looked up in the
  // current folder.
  test::ScopedCwd cwd(dir.path());
  for (const auto &c : cases) {
    SCOPED_TRACE(c.working_dir);
    EXPECT_EQ(pdf_paths_from_args(args, c.working_dir), c.expected);
  }
}

TEST_F(PdfPathsFromArgs, RelativeArgumentsAreFoundInTheLaunchFolderNotTheCurrentOne) {
  test::TempDir elsewhere;
  test::ScopedCwd cwd(elsewhere.path());
  // The current folder is empty here and a.pdf exists only in dir, so the file is found only when
  // dir is given as the launch folder.
  EXPECT_EQ(pdf_paths_from_args({"prog", "a.pdf"}, ""), Paths{});
  EXPECT_EQ(pdf_paths_from_args({"prog", "a.pdf"}, dir.path()), Paths{dir / "a.pdf"});
  // A list without even a program name is allowed and gives no paths.
  EXPECT_EQ(pdf_paths_from_args({}, dir.path()), Paths{});
}

// The host must be empty or localhost in any letter case, and query and fragment are cut off.
// Escapes are decoded before the extension is tested, so b%2Epdf passes. Malformed escapes such as
// %zz stay as they are, and a decoded byte that is not UTF-8 becomes U+FFFD, the bytes EF BF BD.
// None of these files has to exist.
TEST(PdfPathsFromUrls, TakesLocalFileAddressesDecoded) {
  const struct {
    const char *url;
    std::optional<std::string> path;
  } cases[] = {
      {"file:///Users/a/Book.pdf", "/Users/a/Book.pdf"},
      {"file://localhost/Users/a/my%20book.PDF", "/Users/a/my book.PDF"},
      {"FILE://LocalHost/a.pdf", "/a.pdf"},
      {"file:/a/b.pdf", "/a/b.pdf"},
      {"file:///a/%ED%95%9C.pdf", "/a/\xED\x95\x9C.pdf"},
      {"file:///a/%FF.pdf", "/a/\xEF\xBF\xBD.pdf"},
      {"file:///a/%zz%2.pdf", "/a/%zz%2.pdf"},
      {"file:///a/b.pdf?page=2#top", "/a/b.pdf"},
      {"file:///a/b%2Epdf", "/a/b.pdf"},
      {"file://server/share/a.pdf", std::nullopt},
      {"file://user@localhost/a.pdf", std::nullopt},
      {"file:///a/notes.txt", std::nullopt},
      {"file:///a/b.pdf/..", std::nullopt},
      {"file:a.pdf", std::nullopt},
      {"http://localhost/a.pdf", std::nullopt},
      {"mailto:a.pdf", std::nullopt},
      {"/plain/path.pdf", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.url);
    EXPECT_EQ(pdf_paths_from_urls({c.url}), c.path ? Paths{*c.path} : Paths{});
  }
  // The parentheses around Paths keep the macro from splitting its argument at the comma inside
  // the braces.
  EXPECT_EQ(pdf_paths_from_urls({"file:///1.pdf", "http://x/2.pdf", "file:///3.pdf"}), (Paths{"/1.pdf", "/3.pdf"}));
}

TEST(QueueOpenedFiles, AppendsThenSignalsAfterReleasingTheLock) {
  PendingFiles pending;
  std::vector<Paths> seen_by_listener;
  // The listener takes the queue as the UI would: this only works once the lock is released.
  const auto emit = [&] { seen_by_listener.push_back(take_pending_files(pending).get<Paths>()); };

  // An empty list gives no signal, so the UI is not woken for nothing.
  queue_opened_files(pending, {}, emit);
  EXPECT_TRUE(seen_by_listener.empty());

  queue_opened_files(pending, {"/a.pdf", "/b.pdf"}, emit);
  queue_opened_files(pending, {"/a.pdf"}, emit);
  // The second signal sees only the new path, as the first take emptied the queue. A path taken
  // before may be queued again.
  EXPECT_EQ(seen_by_listener, (std::vector<Paths>{{"/a.pdf", "/b.pdf"}, {"/a.pdf"}}));
}

TEST(TakePendingFiles, ReturnsTheQueueOnceAndThenAnEmptyArray) {
  PendingFiles pending;
  int signals = 0;
  queue_opened_files(pending, {"/one.pdf"}, [&] { ++signals; });
  queue_opened_files(pending, {"/two.pdf", "/one.pdf"}, [&] { ++signals; });
  // One signal for each call, not for each file: three paths came in two calls.
  EXPECT_EQ(signals, 2);
  EXPECT_EQ(take_pending_files(pending), nlohmann::json({"/one.pdf", "/two.pdf", "/one.pdf"}));
  EXPECT_EQ(take_pending_files(pending), nlohmann::json::array());
}

}  // namespace
}  // namespace host
