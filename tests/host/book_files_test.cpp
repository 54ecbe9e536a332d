/*
 * Runs the file commands against real files, links, pipes and folders in a temporary directory,
 * comparing results and exact error texts. The ReadRange and ListPdfs fixtures turn a failure into
 * an "error: " string, so one table can hold successes and failures side by side. The corpus tests
 * at the end scan a larger prepared tree and are skipped when its script is not found.
 */
#include "lib/book_files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

#include "support.h"

namespace host {
namespace {

using Paths = std::vector<std::string>;

// With AT_SYMLINK_NOFOLLOW a link would be stamped itself, not its target. A failed ASSERT here
// leaves only this helper, and the calling test goes on.
void set_mtime(const std::string &path, time_t seconds, long nanoseconds) {
  const timespec times[2] = {{seconds, nanoseconds}, {seconds, nanoseconds}};
  ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, AT_SYMLINK_NOFOLLOW), 0);
}

// Byte i holds i modulo 256, so a slice that starts at the wrong offset shows up in the
// comparison.
std::string numbered_bytes(std::size_t count) {
  std::string bytes(count, '\0');
  for (std::size_t i = 0; i < count; ++i) bytes[i] = static_cast<char>(i);
  return bytes;
}

TEST(FileInfo, GivesSizeAndModificationTimeOfRegularFiles) {
  test::TempDir dir;
  test::write_file(dir / "book.pdf", "12345");
  // The 123'999'999 nanoseconds must come out as 123 ms: the fraction is cut off, not rounded up
  // to 124.
  set_mtime(dir / "book.pdf", 1704067200, 123'999'999);
  test::write_file(dir / "old.pdf", "");
  // One second before 1970 is reported as 0 rather than as a negative number.
  set_mtime(dir / "old.pdf", -1, 0);
  ASSERT_EQ(symlink("book.pdf", (dir / "link.pdf").c_str()), 0);
  ASSERT_EQ(mkdir((dir / "folder.pdf").c_str(), 0700), 0);
  ASSERT_EQ(mkfifo((dir / "pipe.pdf").c_str(), 0600), 0);

  // A link to a regular file reports its target's facts, while folders and pipes are refused. In
  // the last row the explicit length keeps the null byte inside the string; a C call would stop
  // there and find book.pdf, so the expected answer is an invalid argument.
  const struct {
    std::string path;
    std::string result;  // the reply text or the failure message
  } cases[] = {
      {dir / "book.pdf", R"({"size":5,"modifiedMs":1704067200123})"},
      {dir / "link.pdf", R"({"size":5,"modifiedMs":1704067200123})"},
      {dir / "old.pdf", R"({"size":0,"modifiedMs":0})"},
      {dir / "folder.pdf", "파일이 아닙니다: " + (dir / "folder.pdf")},
      {dir / "pipe.pdf", "파일이 아닙니다: " + (dir / "pipe.pdf")},
      {dir / "missing.pdf", "No such file or directory (os error 2)"},
      {dir / "book.pdf/inside", "Not a directory (os error 20)"},
      {dir / std::string("book.pdf\0.txt", 12), "Invalid argument (os error 22)"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.path);
    const auto info = file_info(c.path);
    EXPECT_EQ(info ? info.value().dump() : info.error(), c.result);
  }
}

class ReadRange : public testing::Test {
 protected:
  void SetUp() override {
    test::write_file(dir / "fifty.bin", numbered_bytes(50));
    ASSERT_EQ(mkdir((dir / "folder").c_str(), 0700), 0);
  }
  // Bytes and failure message share one return type here, which lets the tables below compare both
  // with a plain string.
  std::string read(const std::string &name, std::uint64_t offset, std::uint64_t length) {
    const auto bytes = read_range(dir / name, offset, length);
    return bytes ? std::string(bytes.value().begin(), bytes.value().end()) : "error: " + bytes.error();
  }
  test::TempDir dir;
};

TEST_F(ReadRange, GivesTheBytesThatExistInTheRange) {
  const std::string all = numbered_bytes(50);
  // Reading 100 bytes at offset 10 of 50 gives the remaining 40, and starting at or past the end
  // gives nothing without failing. A zero length still needs an existing path, though a folder
  // will do. Offsets from 2^63 up do not fit a signed 64-bit file offset and are refused.
  const struct {
    std::string name;
    std::uint64_t offset, length;
    std::string result;
  } cases[] = {
      {"fifty.bin", 0, 50, all},
      {"fifty.bin", 10, 100, all.substr(10)},
      {"fifty.bin", 49, 1, all.substr(49)},
      {"fifty.bin", 50, 10, ""},
      {"fifty.bin", 1000, 10, ""},
      {"fifty.bin", 0, 0, ""},
      {"folder", 0, 0, ""},
      {"folder", 0, 10, "error: Is a directory (os error 21)"},
      {"missing.bin", 0, 0, "error: No such file or directory (os error 2)"},
      {"fifty.bin", std::uint64_t{1} << 63, 1, "error: Invalid argument (os error 22)"},
      {"fifty.bin", UINT64_MAX, 1, "error: Invalid argument (os error 22)"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name + " @" + std::to_string(c.offset) + "+" + std::to_string(c.length));
    EXPECT_EQ(read(c.name, c.offset, c.length), c.result);
  }
}

TEST_F(ReadRange, IntoCallerMemoryAsksForNoMoreRoomThanTheFileHolds) {
  // The room asked for is the smaller of length and what is left after offset: 100 bytes from
  // offset 10 need 50 - 10 = 40. A length of UINT64_MAX must not turn into a huge request.
  const struct {
    std::uint64_t offset, length;
    std::size_t room;
  } cases[] = {{0, 50, 50}, {10, 100, 40}, {50, 10, 0}, {0, UINT64_MAX, 50}};
  for (const auto &c : cases) {
    SCOPED_TRACE(std::to_string(c.offset) + "+" + std::to_string(c.length));
    std::string memory(64, '-');
    // Starting from SIZE_MAX tells a request for 0 bytes apart from a callback that was not
    // called.
    std::size_t asked = SIZE_MAX;
    const auto filled = read_range_into(dir / "fifty.bin", c.offset, c.length, [&](std::size_t room) {
      asked = room;
      return reinterpret_cast<std::uint8_t *>(memory.data());
    });
    ASSERT_TRUE(filled) << filled.error();
    EXPECT_EQ(asked, c.room);
    EXPECT_EQ(memory.substr(0, filled.value()), read("fifty.bin", c.offset, c.length));
  }
}

TEST_F(ReadRange, StopsAtTheCap) {
  {
    std::ofstream big(dir / "big.bin", std::ios::binary);
    // Seeking to the last position and writing one byte makes a 50,000,000-byte file whose skipped
    // part reads as zeros. The enclosing block closes the stream, so the byte is written out
    // before reading starts.
    big.seekp(50'000'000 - 1);
    big.put('x');
  }
  const auto bytes = read_range(dir / "big.bin", 0, 40'000'000);
  ASSERT_TRUE(bytes) << bytes.error();
  EXPECT_EQ(bytes.value().size(), kReadRangeCap);
  // Offset plus length would wrap around here. The two bytes left are the final zero of the gap
  // and the 'x'.
  const auto tail = read_range(dir / "big.bin", 50'000'000 - 2, UINT64_MAX);
  ASSERT_TRUE(tail) << tail.error();
  EXPECT_EQ(tail.value(), (Bytes{0, 'x'}));
}

// A blocking open of a pipe for reading waits until a writer appears, and this test has none, so
// read_range has to return by itself. The error is the one a positioned read gives on a pipe.
TEST_F(ReadRange, DoesNotWaitForAWriterOnAPipe) {
  ASSERT_EQ(mkfifo((dir / "pipe.pdf").c_str(), 0600), 0);
  EXPECT_EQ(read("pipe.pdf", 0, 100), "error: Illegal seek (os error 29)");
}

class ListPdfs : public testing::Test {
 protected:
  // Missing parent folders are created too, so a test can describe a whole tree by its files.
  void file(const std::string &relative) {
    const std::string path = dir / relative;
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    test::write_file(path, "%PDF");
  }
  void folder(const std::string &relative) { std::filesystem::create_directories(dir / relative); }
  // The reply's paths, relative to the scanned folder; the failure message otherwise.
  Paths scan(const std::string &relative) {
    const std::string root = relative.empty() ? dir.path() : dir / relative;
    const auto listed = list_pdfs(root);
    if (!listed) return {"error: " + listed.error()};
    Paths paths;
    // Cuts off the temporary folder and the slash after it, which relies on listed paths starting
    // with the folder as it was passed in.
    for (const auto &path : listed.value()) paths.push_back(path.get<std::string>().substr(dir.path().size() + 1));
    return paths;
  }
  test::TempDir dir;
};

// The extension matches in either case, and order is by byte value, so "B.pdf" precedes "a.PDF"
// and "b.pdf". A folder called e.pdf is entered but not listed itself. Names starting with a dot
// are left out, ".pdf" among them, and so are links and the pipe; following "loop" would lead back
// into the same folder.
TEST_F(ListPdfs, ListsVisiblePdfFilesWithoutFollowingLinks) {
  file("top/a.PDF");
  file("top/b.pdf");
  file("top/B.pdf");
  file("top/.c.pdf");
  file("top/d.pdf.txt");
  file("top/e.pdf/inside.pdf");
  file("top/.hidden/x.pdf");
  file("top/pdf.");
  file("top/.pdf");
  file("top/plain");
  file("elsewhere/outside.pdf");
  ASSERT_EQ(symlink("b.pdf", (dir / "top/f.pdf").c_str()), 0);
  ASSERT_EQ(symlink("../elsewhere", (dir / "top/linked").c_str()), 0);
  ASSERT_EQ(symlink(".", (dir / "top/loop").c_str()), 0);
  ASSERT_EQ(mkfifo((dir / "top/pipe.pdf").c_str(), 0600), 0);
  EXPECT_EQ(scan("top"), (Paths{"top/B.pdf", "top/a.PDF", "top/b.pdf", "top/e.pdf/inside.pdf"}));
}

// l4 is the fourth folder down and still counts; l5 does not. The chosen folder may itself start
// with a dot, since the hidden-name rule applies below it.
TEST_F(ListPdfs, ScansFourLevelsBelowTheChosenFolder) {
  file(".chosen/l1/l2/l3/l4/four.pdf");
  file(".chosen/l1/l2/l3/l4/l5/five.pdf");
  file(".chosen/zero.pdf");
  EXPECT_EQ(scan(".chosen"), (Paths{".chosen/l1/l2/l3/l4/four.pdf", ".chosen/zero.pdf"}));
  EXPECT_EQ(scan(".chosen/"), scan(".chosen"));  // no doubled "/"
}

// Two folders of 1500 files offer 3000 candidates, more than the cap, and the shortened list must
// still be sorted.
TEST_F(ListPdfs, StopsAtTheCap) {
  for (int i = 0; i < 1500; ++i) file("many/a/" + std::to_string(i) + ".pdf");
  for (int i = 0; i < 1500; ++i) file("many/b/" + std::to_string(i) + ".pdf");
  const Paths paths = scan("many");
  EXPECT_EQ(paths.size(), kListPdfsCap);
  EXPECT_TRUE(std::is_sorted(paths.begin(), paths.end()));
}

TEST_F(ListPdfs, RefusesWhatIsNotAFolder) {
  file("book.pdf");
  folder("real");
  ASSERT_EQ(mkfifo((dir / "pipe").c_str(), 0600), 0);
  ASSERT_EQ(symlink("real", (dir / "link-to-folder").c_str()), 0);
  file("real/x.pdf");
  // The row with a null byte would be cut to "real" by a C call, and that folder exists, so it
  // must be refused rather than scanned.
  const struct {
    std::string relative;
    Paths result;
  } cases[] = {
      {"book.pdf", {"error: 폴더가 아닙니다: " + (dir / "book.pdf")}},
      {"missing", {"error: 폴더가 아닙니다: " + (dir / "missing")}},
      {"pipe", {"error: 폴더가 아닙니다: " + (dir / "pipe")}},
      {std::string("real\0/x", 7), {"error: 폴더가 아닙니다: " + (dir / std::string("real\0/x", 7))}},
      {"link-to-folder", {"link-to-folder/x.pdf"}},  // the chosen folder itself may be a link
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.relative);
    EXPECT_EQ(scan(c.relative), c.result);
  }
}

TEST_F(ListPdfs, UnreadableFoldersContributeNothing) {
  // Permission bits do not stop root, so the locked folders below would be readable.
  if (test::running_as_root()) GTEST_SKIP() << "root reads every folder";
  file("top/ok.pdf");
  file("top/locked/secret.pdf");
  file("closed/secret.pdf");
  ASSERT_EQ(chmod((dir / "top/locked").c_str(), 0), 0);
  ASSERT_EQ(chmod((dir / "closed").c_str(), 0), 0);
  // A locked subfolder is passed over and its siblings are still listed. A locked starting folder
  // gives an empty list, not an error.
  EXPECT_EQ(scan("top"), Paths{"top/ok.pdf"});
  EXPECT_EQ(scan("closed"), Paths{});
}

Paths lines_of(const std::string &text) {
  Paths lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    if (!line.empty()) lines.push_back(line);
  }
  return lines;
}

TEST(ListPdfsCorpus, EdgeTreeGivesTheExpectedPaths) {
  const auto tree = test::corpus_tree();
  if (!tree) GTEST_SKIP() << "corpus script not found";
  Paths expected;
  // The expected file holds paths relative to the edge folder, already in reply order, so the
  // comparison checks order as well as content.
  for (const auto &line : lines_of(test::read_file(*tree + "/expected-edge.txt").value())) {
    expected.push_back(*tree + "/edge/" + line);
  }
  const auto listed = list_pdfs(*tree + "/edge");
  ASSERT_TRUE(listed) << listed.error();
  EXPECT_EQ(listed.value().get<Paths>(), expected);
}

TEST(ListPdfsCorpus, BigTreeGivesTwoThousandReachablePdfs) {
  const auto tree = test::corpus_tree();
  if (!tree) GTEST_SKIP() << "corpus script not found";
  const std::string big = *tree + "/big";
  const auto listed = list_pdfs(big);
  ASSERT_TRUE(listed) << listed.error();
  const Paths paths = listed.value().get<Paths>();
  ASSERT_EQ(paths.size(), kListPdfsCap);
  EXPECT_TRUE(std::is_sorted(paths.begin(), paths.end()));
  // A set drops duplicates, so equal sizes mean that no path was listed twice.
  EXPECT_EQ(std::set<std::string>(paths.begin(), paths.end()).size(), paths.size());
  int top_level = 0;
  for (const std::string &path : paths) {
    SCOPED_TRACE(path);
    const std::string relative = path.substr(big.size() + 1);
    struct stat facts {};
    // lstat looks at the entry itself; stat would follow a link and let it pass as a regular file.
    ASSERT_EQ(lstat(path.c_str(), &facts), 0);
    EXPECT_TRUE(S_ISREG(facts.st_mode));
    // This finds a hidden name below the first component. The next check covers the first
    // component, which has no slash before it.
    EXPECT_EQ(relative.find("/."), std::string::npos);
    EXPECT_NE(relative[0], '.');
    EXPECT_EQ(relative.find("level5"), std::string::npos);
    for (const char *link : {"loop-up", "loop-self", "dir-link.pdf", "outside-link", "link-to-file.pdf"}) {
      EXPECT_EQ(relative.find(link), std::string::npos);
    }
    // No slash in the relative path means that the file lies directly in the scanned folder.
    if (relative.find('/') == std::string::npos) ++top_level;
  }
  EXPECT_EQ(top_level, 16);  // a folder's own PDFs come before its subfolders'
}

}  // namespace
}  // namespace host
