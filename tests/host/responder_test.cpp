/*
 * Checks that a Responder replies once, whether it is answered, answered again, moved or dropped.
 * Sent supplies Responders whose callback appends each reply to a list, and the table's functions
 * take such a Responder by value and use it up. The list is inspected after the call, when the
 * destructors have run too. The last test calls the Responder again from inside its own callback.
 */
#include "lib/responder.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace host {
namespace {

using nlohmann::json;

// What a responder sent: status and message (or value) of each reply.
struct Sent {
  std::vector<std::pair<Reply::Status, json>> replies;
  // The callback keeps a pointer to this Sent, which therefore has to stay in place until the
  // Responder is gone.
  Responder responder() {
    return Responder([this](const Reply &reply) { replies.emplace_back(reply.status, json::parse(reply.body)); });
  }
};

TEST(Responder, EveryRequestGetsExactlyOneReply) {
  const json unanswered = "the request ended without an answer";
  const struct {
    const char *name;
    void (*use)(Responder);
    Reply::Status status;
    json body;
  } cases[] = {
      {"answered", [](Responder r) { r.ok("done"); }, Reply::Status::Ok, "done"},
      {"answered twice: the first answer holds", [](Responder r) {
         r.fail(Reply::Status::Conflict, "busy");
         r.ok("late");
       }, Reply::Status::Conflict, "busy"},
      {"dropped unanswered", [](Responder) {}, Reply::Status::Failed, unanswered},
      {"moved on and dropped there", [](Responder r) { [[maybe_unused]] Responder taken = std::move(r); },
       Reply::Status::Failed, unanswered},
      {"moved on, answered there, the old one dropped", [](Responder r) {
         // Both objects are destroyed at the end of this case, so a moved-from Responder that
         // still replied would show up as a second entry.
         Responder taken = std::move(r);
         taken.ok(1);
       }, Reply::Status::Ok, 1},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    Sent sent;
    c.use(sent.responder());
    ASSERT_EQ(sent.replies.size(), 1u);
    EXPECT_EQ(sent.replies[0].first, c.status);
    EXPECT_EQ(sent.replies[0].second, c.body);
  }
}

TEST(Responder, AReplySentWhileReplyingIsDropped) {
  int sends = 0;
  // The optional lets the callback name the Responder that holds it, and lets the test choose when
  // it is destroyed.
  std::optional<Responder> responder;
  responder.emplace([&](const Reply &) {
    ++sends;
    // This runs before the outer ok() has returned. If the Responder counted as answered only
    // after sending, the call would recurse without end.
    responder->ok("again");
  });
  responder->ok();
  // Destroyed before counting, so that a reply from the destructor would be counted as well.
  responder.reset();
  EXPECT_EQ(sends, 1);
}

}  // namespace
}  // namespace host
