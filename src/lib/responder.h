// src/lib/responder.h — the one reply of one request. A Responder can only be moved, answers once
// (later answers are dropped), and when it is dropped without an answer (a dialog destroyed while
// it is showing, a handler that forgot) its destructor answers with a failure: every request gets
// exactly one reply by construction.
#pragma once

#include <functional>
#include <string_view>

#include <nlohmann/json.hpp>

#include "lib/bridge.h"

namespace host {

class Responder {
 public:
  // send delivers the reply to whoever asked; it is called exactly once.
  using Send = std::function<void(const Reply &)>;

  explicit Responder(Send send) : send_(std::move(send)) {}
  Responder(Responder &&other) noexcept;
  Responder(const Responder &) = delete;
  Responder &operator=(const Responder &) = delete;
  Responder &operator=(Responder &&) = delete;
  ~Responder();

  void reply(const Reply &reply);
  void ok(const nlohmann::json &value = nullptr) { reply(Reply::json(value)); }
  void fail(Reply::Status status, std::string_view message) { reply(Reply::failure(status, message)); }

 private:
  Send send_;
};

}  // namespace host
