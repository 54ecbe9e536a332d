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
  enum class Status { Ok, NotFound, BadArguments, Failed };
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

// A task command's work, run on a worker thread; its reply is sent from the main loop.
using Task = std::function<Reply()>;

// Where the shell runs a command's task. Shared: the worker pool, many at once; what is still queued
// when the process ends is dropped. LibrarySave: a lane of its own, one task at a time in order of
// arrival and never behind Shared tasks (books on a slow or dead disk), and every task accepted
// there runs before the process ends, so the save made as the window closes is never lost.
enum class Lane { Shared, LibrarySave };
Lane task_lane(std::string_view command);

// The HTTP status of a reply: Ok 200, BadArguments 400, NotFound 404, Failed 500.
int http_status(Reply::Status status);

// Looks the command up, decodes its arguments in table order, and either answers now (immediate
// commands and every refusal) or hands back the task to run. Never throws.
std::variant<Reply, Task> dispatch(StateRegistry &state, const Request &request);

}  // namespace host
