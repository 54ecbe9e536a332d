/*
 * Sends requests through dispatch and checks status, content type and body of the replies, as well
 * as what is logged. dispatch answers either with a finished Reply or with a Task that still has
 * to be run; the fixture's call helper hides the difference, while is_task exposes it. State
 * values have to be registered before the commands that need them, and library and cover files go
 * to a temporary data folder. Several tests send commands in sequence and rely on what earlier
 * ones stored.
 */
#include "lib/bridge.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "lib/state.h"
#include "support.h"

namespace host {
namespace {

using nlohmann::json;

std::string text_of(const Bytes &bytes) { return std::string(bytes.begin(), bytes.end()); }

class Bridge : public testing::Test {
 protected:
  void SetUp() override {
    // take_pending_files fails when its state value is not registered, as the last test shows, so
    // the values are set up before any request.
    state.manage<PendingFiles>();
    state.manage<LibraryLock>();
    test::write_file(home / "book.pdf", "%PDF-1.7");
  }

  // Dispatches and, for a task, runs it as the worker pool would.
  Reply call(std::string command, std::variant<json, Bytes> payload, std::map<std::string, std::string> headers = {}) {
    // Bad arguments, unknown names and immediate commands come back as a Reply. For the rest, the
    // work happens when the Task is called, here on the test's own thread.
    auto outcome = dispatch(state, Request{std::move(command), std::move(payload), std::move(headers)});
    if (auto *task = std::get_if<Task>(&outcome)) return (*task)();
    return std::get<Reply>(std::move(outcome));
  }
  bool is_task(std::string command, std::variant<json, Bytes> payload) {
    // A Task is dropped without being run, but an immediate command has already done its work by
    // the time dispatch returns.
    return std::holds_alternative<Task>(dispatch(state, Request{std::move(command), std::move(payload), {}}));
  }

  test::TempDir home;
  // This must stay below home, because members are initialised in declaration order and its value
  // is built from home. It keeps the tests away from the user's own library.
  test::ScopedEnv data_home{"XDG_DATA_HOME", home / "data"};
  StateRegistry state;
};

TEST_F(Bridge, UnknownCommandsAreNotFound) {
  // Names are matched exactly: another case, a trailing space and the empty name are all unknown.
  // The message comes back as a JSON string.
  for (const std::string name : {"File_Info", "file_info ", "", "open_dialog"}) {
    SCOPED_TRACE(name);
    const Reply reply = call(name, json::object());
    EXPECT_EQ(reply.status, Reply::Status::NotFound);
    EXPECT_EQ(http_status(reply.status), 404);
    EXPECT_EQ(json::parse(reply.body), "command " + name + " not found");
  }
}

TEST_F(Bridge, RefusesTheFirstBadArgumentInTableOrderWithoutRunningTheCommand) {
  const Bytes raw{1, 2, 3};
  // One wrong argument is reported per request, the first in the command's own order: {"offset":
  // -1} for read_range complains about the missing path, not about the offset. Numbers written as
  // 1.0 or 1e3 are refused although they are whole, because the parser stores them as floating
  // point. The same happens to 18446744073709551616, which is 2^64 and one too large for u64.
  const struct {
    std::string command;
    std::variant<json, Bytes> payload;
    std::string message;
  } cases[] = {
      {"file_info", json::object(), "invalid args `path` for command `file_info`: missing required key path"},
      {"file_info", json::array({"x"}), "invalid args `path` for command `file_info`: missing required key path"},
      {"file_info", json{{"path", 5}}, "invalid args `path` for command `file_info`: invalid type: integer `5`, expected a string"},
      {"file_info", json{{"path", nullptr}}, "invalid args `path` for command `file_info`: invalid type: null, expected a string"},
      {"file_info", raw, "invalid args `path` for command `file_info`: a bytes payload was sent instead of named arguments"},
      {"read_range", json{{"path", "/x"}, {"offset", -1}, {"length", 1}},
       "invalid args `offset` for command `read_range`: invalid value: integer `-1`, expected u64"},
      {"read_range", json{{"path", "/x"}, {"offset", 0}, {"length", 1.5}},
       "invalid args `length` for command `read_range`: invalid type: floating point `1.5`, expected u64"},
      {"read_range", json::parse(R"({"path":"/x","offset":1.0,"length":1})"),
       "invalid args `offset` for command `read_range`: invalid type: floating point `1.0`, expected u64"},
      {"read_range", json::parse(R"({"path":"/x","offset":1e3,"length":1})"),
       "invalid args `offset` for command `read_range`: invalid type: floating point `1000.0`, expected u64"},
      {"read_range", json::parse(R"({"path":"/x","offset":18446744073709551616,"length":1})"),
       "invalid args `offset` for command `read_range`: invalid type: floating point `1.8446744073709552e+19`, expected u64"},
      {"read_range", json{{"path", "/x"}, {"offset", "5"}, {"length", 1}},
       "invalid args `offset` for command `read_range`: invalid type: string \"5\", expected u64"},
      {"read_range", json{{"offset", -1}}, "invalid args `path` for command `read_range`: missing required key path"},
      {"read_range", json{{"path", "/x"}, {"offset", 0}}, "invalid args `length` for command `read_range`: missing required key length"},
      {"read_range", raw, "invalid args `path` for command `read_range`: a bytes payload was sent instead of named arguments"},
      {"list_pdfs", raw, "invalid args `directory` for command `list_pdfs`: a bytes payload was sent instead of named arguments"},
      {"list_pdfs", json{{"directory", json::array()}}, "invalid args `directory` for command `list_pdfs`: invalid type: sequence, expected a string"},
      {"save_library", raw, "invalid args `json` for command `save_library`: a bytes payload was sent instead of named arguments"},
      {"save_library", json{{"json", json::object()}}, "invalid args `json` for command `save_library`: invalid type: map, expected a string"},
      {"save_library", json{{"json", "1"}, {"set_aside", "yes"}},
       "invalid args `set_aside` for command `save_library`: invalid type: string \"yes\", expected a boolean"},
      {"cover_load", json{{"key", true}}, "invalid args `key` for command `cover_load`: invalid type: boolean `true`, expected a string"},
      {"cover_load", raw, "invalid args `key` for command `cover_load`: a bytes payload was sent instead of named arguments"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.message);
    auto outcome = dispatch(state, Request{c.command, c.payload, {}});
    // A Reply instead of a Task shows that validation ended the request before the file work
    // began.
    ASSERT_TRUE(std::holds_alternative<Reply>(outcome)) << "the command must not run";
    const Reply &reply = std::get<Reply>(outcome);
    EXPECT_EQ(reply.status, Reply::Status::BadArguments);
    EXPECT_EQ(http_status(reply.status), 400);
    EXPECT_EQ(reply.content_type, "application/json");
    EXPECT_EQ(json::parse(reply.body), c.message);
  }
}

TEST_F(Bridge, AcceptsWholeNonNegativeNumbersAndIgnoresUnknownMembers) {
  const std::string path = home / "book.pdf";
  // The order of members does not matter, "-0" counts as zero, and "extra" is ignored. In
  // "%PDF-1.7" two bytes from offset 5 are "1.".
  const struct {
    std::string payload;
    std::string bytes;
  } cases[] = {
      {R"({"path":")" + path + R"(","offset":0,"length":4})", "%PDF"},
      {R"({"path":")" + path + R"(","offset":-0,"length":3,"extra":[1]})", "%PD"},
      {R"({"length":2,"offset":5,"path":")" + path + R"("})", "1."},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.payload);
    const Reply reply = call("read_range", json::parse(c.payload));
    EXPECT_EQ(reply.status, Reply::Status::Ok);
    EXPECT_EQ(reply.content_type, "application/octet-stream");
    EXPECT_EQ(text_of(reply.body), c.bytes);
  }
}

TEST_F(Bridge, TaskCommandsRunLaterImmediateOnesNow) {
  // One object carries the arguments of all the commands in the loop, which works because members
  // a command does not know are ignored.
  const json args{{"path", "/x"}, {"offset", 0}, {"length", 1}, {"directory", "/"}, {"json", "1"}, {"key", "0123abcd"}};
  for (const std::string name : {"file_info", "read_range", "list_pdfs", "load_library", "save_library", "cover_load"}) {
    EXPECT_TRUE(is_task(name, args)) << name;
  }
  // These two are finished inside dispatch. The empty byte body has no cover key, yet the
  // resulting failure is still a Reply, which is all this line asks about.
  EXPECT_FALSE(is_task("cover_save", Bytes{}));
  EXPECT_FALSE(is_task("take_pending_files", json::object()));
  EXPECT_TRUE(is_task("load_library", Bytes{})) << "no named arguments, so a byte body is fine";
}

TEST_F(Bridge, EncodesResultsAndFailures) {
  const Reply info = call("file_info", json{{"path", home / "book.pdf"}});
  EXPECT_EQ(info.status, Reply::Status::Ok);
  EXPECT_EQ(info.content_type, "application/json");
  // The content written in SetUp is 8 bytes long. The modification time changes from run to run,
  // so the check ends just before its value.
  EXPECT_TRUE(text_of(info.body).starts_with("{\"size\":8,\"modifiedMs\":")) << text_of(info.body);

  const Reply missing = call("file_info", json{{"path", home / "missing.pdf"}});
  EXPECT_EQ(missing.status, Reply::Status::Failed);
  EXPECT_EQ(http_status(missing.status), 500);
  EXPECT_EQ(text_of(missing.body), "\"No such file or directory (os error 2)\"");

  const Reply folder = call("list_pdfs", json{{"directory", home / "book.pdf"}});
  EXPECT_EQ(json::parse(folder.body), "폴더가 아닙니다: " + (home / "book.pdf"));

  // Order matters in these four lines: loading gives null until something is saved. Afterwards the
  // saved text returns as a JSON string containing "[1, 2]", not as an array. Text that is not
  // complete JSON is refused.
  EXPECT_EQ(text_of(call("load_library", json::object()).body), "null");
  EXPECT_EQ(text_of(call("save_library", json{{"json", "[1, 2]"}}).body), "null");
  EXPECT_EQ(json::parse(call("load_library", json::object()).body), "[1, 2]");
  EXPECT_EQ(call("save_library", json{{"json", "[1, 2"}}).status, Reply::Status::Failed);

  // The byte FF cannot occur in UTF-8, which JSON text needs, so it is replaced by U+FFFD, encoded
  // as EF BF BD. The reply stays parseable.
  const Reply bad_text = Reply::failure(Reply::Status::Failed, "bad \xFF byte");
  EXPECT_EQ(json::parse(bad_text.body), "bad \xEF\xBF\xBD byte");
}

TEST_F(Bridge, EveryFailedTaskIsLoggedWithItsNameThePathAndTheError) {
  const std::string data = home / "data/app.chaekpyeolchim.desktop";
  // Folders placed where library.json and the cover file belong make the library and cover
  // commands fail with a predictable error, even for root.
  std::filesystem::create_directories(data + "/library.json");
  std::filesystem::create_directories(data + "/covers/0123abcd.jpg");
  // The line break in the name must appear escaped in the log, which keeps a warning on one line.
  // json(missing).dump() builds the expected text the same way.
  const std::string missing = home / "gone\n책.pdf";
  const struct {
    std::string command;
    json args;
    std::string line;
  } cases[] = {
      {"file_info", json{{"path", missing}},
       "file_info 명령이 실패했습니다 (경로 " + json(missing).dump() + "): \"No such file or directory (os error 2)\""},
      {"read_range", json{{"path", missing}, {"offset", 0}, {"length", 1}},
       "read_range 명령이 실패했습니다 (경로 " + json(missing).dump() + "): \"No such file or directory (os error 2)\""},
      {"list_pdfs", json{{"directory", missing}},
       "list_pdfs 명령이 실패했습니다 (경로 " + json(missing).dump() + "): " + json("폴더가 아닙니다: " + missing).dump()},
      {"load_library", json::object(),
       "load_library 명령이 실패했습니다 (경로 \"" + data + "/library.json\"): \"Is a directory (os error 21)\""},
      {"save_library", json{{"json", "1"}},
       "save_library 명령이 실패했습니다 (경로 \"" + data + "/library.json\"): \"Is a directory (os error 21)\""},
      {"cover_load", json{{"key", "0123abcd"}},
       "cover_load 명령이 실패했습니다 (경로 \"" + data + "/covers/0123abcd.jpg\"): \"Is a directory (os error 21)\""},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.command);
    testing::internal::CaptureStderr();
    EXPECT_EQ(call(c.command, c.args).status, Reply::Status::Failed);
    // Comparing the whole captured output also rules out a second warning for the same failure.
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "책펼침: 경고: " + c.line + "\n");
  }
  testing::internal::CaptureStderr();
  EXPECT_EQ(call("file_info", json{{"path", home / "book.pdf"}}).status, Reply::Status::Ok);
  EXPECT_EQ(call("file_info", json::object()).status, Reply::Status::BadArguments);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "") << "only a task that ran and failed is logged";
}

TEST_F(Bridge, SaveLibraryPassesSetAsideOn) {
  const std::string folder = home / "data/app.chaekpyeolchim.desktop";
  // The first save creates the data folder, so the direct writes that follow have somewhere to go.
  ASSERT_EQ(call("save_library", json{{"json", "1"}}).status, Reply::Status::Ok);
  // The file is damaged again before each of the next saves, because a successful save replaces
  // it. With set_aside false or null no copy is kept; with true the damaged text survives under a
  // new name.
  test::write_file(folder + "/library.json", "unreadable {");
  ASSERT_EQ(call("save_library", json{{"json", "2"}, {"set_aside", false}}).status, Reply::Status::Ok);
  test::write_file(folder + "/library.json", "unreadable {");
  ASSERT_EQ(call("save_library", json{{"json", "2"}, {"set_aside", nullptr}}).status, Reply::Status::Ok);
  test::write_file(folder + "/library.json", "unreadable {");
  ASSERT_EQ(call("save_library", json{{"json", "3"}, {"set_aside", true}}).status, Reply::Status::Ok);
  int copies = 0;
  for (const auto &entry : std::filesystem::directory_iterator(folder)) {
    // The end of the copy's name is left open, so only the prefix is compared. The count of 1
    // shows that the false and null saves made none.
    if (entry.path().filename().string().starts_with("library.json.bad-")) {
      ++copies;
      EXPECT_EQ(test::read_file(entry.path().string()), "unreadable {");
    }
  }
  EXPECT_EQ(copies, 1);
}

TEST_F(Bridge, CoverSaveWantsABodyBeforeItLooksAtTheKey) {
  // The second row has a valid key in the header but a JSON payload, and the complaint is about
  // the missing data, so the body is checked first. A key in the JSON does not help. Once there
  // are bytes, a missing key, one of seven characters and one with a trailing control character
  // are refused alike.
  const struct {
    std::variant<json, Bytes> payload;
    std::map<std::string, std::string> headers;
    Reply::Status status;
    std::string body;
  } cases[] = {
      {json::object(), {}, Reply::Status::Failed, "\"표지 데이터가 없습니다\""},
      {json{{"key", "0123abcd"}}, {{"x-cover-key", "0123abcd"}}, Reply::Status::Failed, "\"표지 데이터가 없습니다\""},
      {Bytes{1, 2}, {}, Reply::Status::Failed, "\"잘못된 표지 키\""},
      {Bytes{1, 2}, {{"x-cover-key", "0123abc"}}, Reply::Status::Failed, "\"잘못된 표지 키\""},
      {Bytes{1, 2}, {{"x-cover-key", "0123abcd\x7f"}}, Reply::Status::Failed, "\"잘못된 표지 키\""},
      {Bytes{1, 2}, {{"x-cover-key", "0123abcd"}}, Reply::Status::Ok, "null"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.body);
    const Reply reply = call("cover_save", c.payload, c.headers);
    EXPECT_EQ(reply.status, c.status);
    EXPECT_EQ(text_of(reply.body), c.body);
  }
  // This reads back what the last row of the table stored. A well-formed key without a cover gives
  // an empty body.
  const Reply loaded = call("cover_load", json{{"key", "0123abcd"}});
  EXPECT_EQ(loaded.content_type, "application/octet-stream");
  EXPECT_EQ(loaded.body, (Bytes{1, 2}));
  EXPECT_TRUE(call("cover_load", json{{"key", "0123abce"}}).body.empty());
}

TEST_F(Bridge, TakePendingFilesEmptiesTheQueue) {
  // Paths come back in the order they were added, and taking them clears the queue, so the second
  // call gets an empty list.
  state.get<PendingFiles>().append({"/a.pdf", "/b.pdf"});
  EXPECT_EQ(text_of(call("take_pending_files", json::object()).body), R"(["/a.pdf","/b.pdf"])");
  EXPECT_EQ(text_of(call("take_pending_files", json::object()).body), "[]");
}

TEST(BridgeWithoutState, AMissingStateValueIsAFailureNotACrash) {
  // Nothing is registered here. As take_pending_files runs inside dispatch, the lookup failure has
  // to be turned into a Reply there; an exception escaping would end the test before the checks.
  StateRegistry empty;
  auto outcome = dispatch(empty, Request{"take_pending_files", nlohmann::json::object(), {}});
  ASSERT_TRUE(std::holds_alternative<Reply>(outcome));
  EXPECT_EQ(std::get<Reply>(outcome).status, Reply::Status::Failed);
}

}  // namespace
}  // namespace host
