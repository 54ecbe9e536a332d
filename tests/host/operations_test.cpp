// The shell's operations as the generated dispatchers run them, with handlers that only record:
// their refusals come from the same decoder as the commands', and nothing runs when one is refused.
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "boundary.h"

namespace host {
namespace {

using nlohmann::json;
namespace ops = boundary::shell_ops;
namespace seams = boundary::automation_ops;

// Each test makes a fresh FakeShell, passes a request to run() and compares three things: the
// status, the JSON body and the names left in ran. run() picks one of the two handler tables by
// the request's name, and the dispatcher either refuses or calls a handler with decoded arguments.
// The handlers share no state but the FakeShell they are given, so an empty ran after a refusal
// shows that no handler was reached. Clearing window stands for a shell without a window, and
// paths keeps the one argument whose decoded value is checked.
struct FakeShell {
  bool window = true;
  bool has_window() const { return window; }
  std::vector<std::string> ran;
  std::optional<std::vector<std::string>> paths;
};

// The operation's type alone selects the instantiation, and the name comes from its static info,
// so the decoded value stays unnamed. The empty ok() is what the tests see as status 200.
template <class Operation>
void record(FakeShell &shell, Operation, Responder responder) {
  shell.ran.emplace_back(Operation::info.name);
  responder.ok();
}

// args.paths is already moved from when args goes on to record(), which is harmless because
// record() reads only the type's name. The responder has to be moved along, as record() is the one
// that answers.
void record_answer(FakeShell &shell, seams::AnswerDialog args, Responder responder) {
  shell.paths = std::move(args.paths);
  record(shell, args, std::move(responder));
}

// Stores into the same optional as record_answer, so one table of cases can check both operations.
// A null is refused for drop before this runs, while answer_dialog accepts it.
void record_drop(FakeShell &shell, seams::Drop args, Responder responder) {
  shell.paths = std::move(args.paths);
  record(shell, args, std::move(responder));
}

// The slot's function type selects the record instantiation, so an operation put in another
// operation's slot does not compile unless the types agree. Designated initializers have to follow
// the declaration order of the members.
constexpr boundary::ShellHandlers<FakeShell> kShell{
    .version = record<ops::Version>,
    .open_files_dialog = record<ops::OpenFilesDialog>,
    .open_folder_dialog = record<ops::OpenFolderDialog>,
    .open_link = record<ops::OpenLink>,
    .set_title = record<ops::SetTitle>,
    .is_fullscreen = record<ops::IsFullscreen>,
    .set_fullscreen = record<ops::SetFullscreen>,
    .destroy = record<ops::Destroy>,
};

constexpr boundary::AutomationHandlers<FakeShell> kAutomation{
    .answer_dialog = record_answer,
    .drop = record_drop,
    .request_close = record<seams::RequestClose>,
    .touchpad_pinch = record<seams::TouchpadPinch>,
    .delay_book_reads = record<seams::DelayBookReads>,
    .delay_tasks = record<seams::DelayTasks>,
};

struct Answer {
  int status = 0;
  json body;
};

// The reply is written into a local through a reference, so it has to arrive before run() returns.
// That holds here because the handlers answer at once and keep no responder.
Answer run(FakeShell &shell, const std::string &name, std::variant<json, Bytes> payload) {
  Answer answer;
  Responder responder([&answer](const Reply &reply) { answer = {http_status(reply.status), json::parse(reply.body)}; });
  const Request request{name, std::move(payload), {}};
  // Only the start of the name counts: "automation/shell/version" goes to the automation table,
  // which does not know it and answers 404, although "shell/version" exists in the other one.
  if (name.starts_with("shell/")) {
    boundary::dispatch(kShell, shell, request, std::move(responder));
  } else {
    boundary::dispatch(kAutomation, shell, request, std::move(responder));
  }
  return answer;
}

TEST(ShellOperations, RefusalsAreWordedByTheCommandsDecoderAndRunNothing) {
  // Unknown names give 404, arguments that do not decode give 400. The numbers sit at the edges:
  // 600001 is one above the limit for ms, and -1 is refused for not being a u64, not for the
  // limit. The first pinch case has an integer x and a fractional y, and its complaint is about
  // scales, so both count as numbers.
  const struct {
    std::string name;
    json args;
    int status;
    std::string message;
  } cases[] = {
      {"shell/format_disk", json::object(), 404, "command shell/format_disk not found"},
      {"automation/shell/version", json::object(), 404, "command automation/shell/version not found"},
      {"shell/open_link", json::object(), 400, "invalid args `url` for command `shell/open_link`: missing required key url"},
      {"shell/set_title", json{{"title", 5}}, 400,
       "invalid args `title` for command `shell/set_title`: invalid type: integer `5`, expected a string"},
      {"shell/set_fullscreen", json{{"fullscreen", "yes"}}, 400,
       "invalid args `fullscreen` for command `shell/set_fullscreen`: invalid type: string \"yes\", expected a boolean"},
      {"automation/drop", json{{"paths", json::array({1})}}, 400,
       "invalid args `paths` for command `automation/drop`: invalid type: integer `1` in the sequence, expected a string"},
      {"automation/drop", json{{"paths", nullptr}}, 400,
       "invalid args `paths` for command `automation/drop`: invalid type: null, expected a sequence of strings"},
      {"automation/answer_dialog", json{{"paths", "/a.pdf"}}, 400,
       "invalid args `paths` for command `automation/answer_dialog`: invalid type: string \"/a.pdf\", expected a sequence of strings"},
      {"automation/delay_book_reads", json{{"ms", 600001}}, 400,
       "invalid args `ms` for command `automation/delay_book_reads`: invalid value: integer `600001`, expected at most 600000"},
      {"automation/delay_book_reads", json{{"ms", -1}}, 400,
       "invalid args `ms` for command `automation/delay_book_reads`: invalid value: integer `-1`, expected u64"},
      {"automation/delay_tasks", json{{"ms", 5}}, 400,
       "invalid args `command` for command `automation/delay_tasks`: missing required key command"},
      {"automation/touchpad_pinch", json{{"x", 1}, {"y", 2.5}, {"scales", json::array({1.5, "2"})}}, 400,
       "invalid args `scales` for command `automation/touchpad_pinch`: invalid type: string \"2\" in the sequence, expected a number"},
      {"automation/touchpad_pinch", json{{"x", true}, {"y", 2}, {"scales", json::array()}}, 400,
       "invalid args `x` for command `automation/touchpad_pinch`: invalid type: boolean `true`, expected a number"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name + " " + c.args.dump());
    FakeShell shell;
    const Answer answer = run(shell, c.name, c.args);
    EXPECT_EQ(answer.status, c.status);
    // The body is compared as JSON with a plain string, so a refusal is a bare JSON string and not
    // an object with a message field.
    EXPECT_EQ(answer.body, c.message);
    EXPECT_TRUE(shell.ran.empty());
  }
}

TEST(ShellOperations, DecodedArgumentsReachTheHandler) {
  const struct {
    std::string name;
    json args;
    // The optional keeps two answers apart: null arrives as nullopt, an empty array as a list
    // without entries.
    std::optional<std::vector<std::string>> paths;
  } cases[] = {
      {"automation/drop", json{{"paths", {"/b/1.pdf", "/b/2.pdf"}}}, std::vector<std::string>{"/b/1.pdf", "/b/2.pdf"}},
      {"automation/answer_dialog", json{{"paths", nullptr}}, std::nullopt},
      {"automation/answer_dialog", json{{"paths", json::array()}}, std::vector<std::string>{}},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name + " " + c.args.dump());
    FakeShell shell;
    // Without this marker the nullopt case would pass even if the handler never stored anything,
    // since paths starts out empty.
    shell.paths = std::vector<std::string>{"not touched"};
    const Answer answer = run(shell, c.name, c.args);
    EXPECT_EQ(answer.status, 200);
    // One entry with the requested name shows both that the handler ran once and that the name led
    // to the right slot.
    EXPECT_EQ(shell.ran, std::vector<std::string>{c.name});
    EXPECT_EQ(shell.paths, c.paths);
  }
}

TEST(ShellOperations, SeamsThatNeedTheWindowAreRefusedWithoutOne) {
  // Walking the operation table covers each operation marked needs_window without a list to
  // maintain here.
  for (const auto &operation : boundary::kOperations) {
    if (!operation.needs_window) continue;
    SCOPED_TRACE(operation.name);
    FakeShell shell;
    shell.window = false;
    // The empty object carries no arguments, so an operation that requires some passes only if the
    // window is checked before decoding; otherwise the answer would be a 400 about a missing key.
    const Answer answer = run(shell, std::string(operation.name), json::object());
    EXPECT_EQ(answer.status, 500);
    EXPECT_EQ(answer.body, "the window is gone");
    EXPECT_TRUE(shell.ran.empty());
  }
}

TEST(ShellOperations, OperationsWithoutArgumentsTakeAnyPayload) {
  for (const std::string name : {"shell/version", "shell/is_fullscreen", "automation/request_close"}) {
    // Neither payload is a JSON object: one is an array, the other raw bytes. Decoding either for
    // named arguments would have nothing to look in, so a 200 shows that the payload is not held
    // against these operations.
    for (const std::variant<json, Bytes> &payload : {std::variant<json, Bytes>(json::array()), std::variant<json, Bytes>(Bytes{1})}) {
      FakeShell shell;
      EXPECT_EQ(run(shell, name, payload).status, 200) << name;
      EXPECT_EQ(shell.ran, std::vector<std::string>{name});
    }
  }
}

}  // namespace
}  // namespace host
