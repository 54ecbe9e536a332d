// src/lib/bridge.h — the host side of the command bridge: one request in, exactly one reply out.
// Transport-free: the shell turns web-view requests into Request values and Reply values back into
// responses, runs Task values on its worker pool and sends their replies from the main loop.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

namespace host {

class StateRegistry;

using Bytes = std::vector<std::uint8_t>;

struct Request {
  std::string command;
  // A JSON argument object, or a raw byte body (only cover_save takes one).
  std::variant<nlohmann::json, Bytes> payload;
  // Header names in lower case ("x-cover-key").
  std::map<std::string, std::string> headers;
};

struct Reply {
  enum class Status { Ok, BadArguments, Forbidden, NotFound, MethodNotAllowed, Conflict, TooLarge, Failed };
  Status status = Status::Ok;
  // "application/json" or "application/octet-stream".
  std::string content_type;
  // Compact JSON text, raw bytes, or the JSON string of a failure message.
  Bytes body;

  static Reply json(const nlohmann::json &value);
  // For results whose members keep the order they were written in.
  static Reply json(const nlohmann::ordered_json &value);
  static Reply bytes(Bytes bytes);
  static Reply failure(Status status, std::string_view message);
};

// A task command's work, run on a worker thread; its reply is sent from the main loop. Which
// worker runs it is the command's declared `runs` (boundary.h).
using Task = std::function<Reply()>;

// What dispatching a command gives: the reply now, or the task whose result is the reply.
using Outcome = std::variant<Reply, Task>;

// The HTTP status of a reply: Ok 200, BadArguments 400, Forbidden 403, NotFound 404,
// MethodNotAllowed 405, Conflict 409, TooLarge 413, Failed 500.
int http_status(Reply::Status status);

// Looks the command up, decodes its arguments in declaration order, and either answers now
// (immediate commands and every refusal) or hands back the task to run. Never throws.
Outcome dispatch(StateRegistry &state, const Request &request);

}  // namespace host
