#include "lib/responder.h"

#include <utility>

namespace host {

// The message of a request whose handler ended without answering it.
constexpr std::string_view kUnanswered = "the request ended without an answer";

Responder::Responder(Responder &&other) noexcept : send_(std::exchange(other.send_, nullptr)) {}

Responder::~Responder() {
  if (send_) reply(Reply::failure(Reply::Status::Failed, kUnanswered));
}

void Responder::reply(const Reply &reply) {
  if (!send_) return;
  // Emptied first: a reply sent from inside send cannot answer twice.
  auto send = std::exchange(send_, nullptr);
  send(reply);
}

}  // namespace host
