#include "lib/bridge.h"

#include <cstdio>
#include <exception>
#include <optional>

#include "lib/app_dirs.h"
#include "lib/book_files.h"
#include "lib/cover_store.h"
#include "lib/intake.h"
#include "lib/library_file.h"
#include "lib/state.h"

namespace host {
namespace {

using nlohmann::json;

// Compact JSON text; text that is not UTF-8 gets U+FFFD instead of an exception.
template <class Json>
Bytes compact_text(const Json &value) {
  const std::string text = value.dump(-1, ' ', false, Json::error_handler_t::replace);
  return Bytes(text.begin(), text.end());
}

// A refused request: which argument, and what was wrong with it. Thrown by Arguments and turned
// into the argument failure by dispatch, before the command runs.
struct ArgumentError {
  std::string message;
};

// Named arguments of one request, decoded one at a time in the order of the command table.
class Arguments {
 public:
  Arguments(std::string_view command, const Request &request) : command_(command), request_(request) {}

  std::string string(std::string_view name) const {
    const json &value = find(name);
    if (!value.is_string()) refuse(name, "invalid type: " + describe(value) + ", expected a string");
    return value.get<std::string>();
  }

  // Only whole, non-negative numbers written without fraction or exponent.
  std::uint64_t unsigned_integer(std::string_view name) const {
    const json &value = find(name);
    // is_number_integer covers the signed kind too, which holds "-0" and numbers built in code.
    if (value.is_number_unsigned() || (value.is_number_integer() && value.get<std::int64_t>() >= 0)) {
      return value.get<std::uint64_t>();
    }
    refuse(name, (value.is_number_integer() ? "invalid value: " : "invalid type: ") + describe(value) + ", expected u64");
  }

  // A member that older callers leave out: absent or null gives false.
  bool optional_boolean(std::string_view name) const {
    const json *object = std::get_if<json>(&request_.payload);
    if (!object || !object->is_object() || !object->contains(name) || (*object)[name].is_null()) return false;
    const json &value = (*object)[name];
    if (!value.is_boolean()) refuse(name, "invalid type: " + describe(value) + ", expected a boolean");
    return value.get<bool>();
  }

 private:
  std::string_view command_;
  const Request &request_;

  const json &find(std::string_view name) const {
    const json *object = std::get_if<json>(&request_.payload);
    if (!object) refuse(name, "a bytes payload was sent instead of named arguments");
    if (object->is_object()) {
      if (auto member = object->find(name); member != object->end()) return *member;
    }
    refuse(name, "missing required key " + std::string(name));
  }

  [[noreturn]] void refuse(std::string_view name, const std::string &problem) const {
    throw ArgumentError{"invalid args `" + std::string(name) + "` for command `" + std::string(command_) + "`: " +
                        problem};
  }

  static std::string describe(const json &value) {
    switch (value.type()) {
      case json::value_t::null: return "null";
      case json::value_t::boolean: return "boolean `" + value.dump() + "`";
      case json::value_t::number_integer:
      case json::value_t::number_unsigned: return "integer `" + value.dump() + "`";
      case json::value_t::number_float: return "floating point `" + value.dump() + "`";
      case json::value_t::string: return "string " + value.dump(-1, ' ', false, json::error_handler_t::replace);
      case json::value_t::array: return "sequence";
      default: return "map";
    }
  }
};

template <class Json>
Reply to_reply(Result<Json> result) {
  return result ? Reply::json(result.value()) : Reply::failure(Reply::Status::Failed, result.error());
}

Reply to_reply(Result<Bytes> result) {
  return result ? Reply::bytes(std::move(result.value())) : Reply::failure(Reply::Status::Failed, result.error());
}

// Turns anything work throws into a failure reply, so that no exception reaches a worker thread
// or the main loop.
template <class Work>
Reply guarded(Work &&work) {
  try {
    return work();
  } catch (const std::exception &error) {
    return Reply::failure(Reply::Status::Failed, error.what());
  } catch (...) {
    return Reply::failure(Reply::Status::Failed, "unknown failure");
  }
}

// A failed task leaves a line on standard error for the user's report, with every text in JSON
// quotes so that a path holding a line break cannot forge another line.
void log_failure(std::string_view command, std::string_view subject, const Reply &reply) {
  const std::string line = "책펼침: 경고: " + std::string(command) + " 명령이 실패했습니다 (경로 " +
                           json(std::string(subject)).dump(-1, ' ', false, json::error_handler_t::replace) + "): " +
                           std::string(reply.body.begin(), reply.body.end()) + "\n";
  std::fputs(line.c_str(), stderr);
}

// The file of the application's own data that a command works on, for the log; the bare name when
// the data folder cannot be named (the failure then says why).
std::string data_file(const std::string &name) {
  auto folder = app_data_dir();
  return folder ? (folder.value() / name).string() : name;
}

// subject: the path the command works on, named in the log when it fails.
template <class Work>
Task task(const Request &request, std::string subject, Work work) {
  return [command = request.command, subject = std::move(subject), work = std::move(work)]() mutable {
    Reply reply = guarded([&] { return to_reply(work()); });
    if (reply.status != Reply::Status::Ok) log_failure(command, subject, reply);
    return reply;
  };
}

// Each command decodes its arguments, then answers now or hands back its task.
using Command = std::variant<Reply, Task> (*)(StateRegistry &, const Request &, const Arguments &);

std::variant<Reply, Task> run_file_info(StateRegistry &, const Request &request, const Arguments &args) {
  std::string path = args.string("path");
  return task(request, path, [path] { return file_info(path); });
}

std::variant<Reply, Task> run_read_range(StateRegistry &, const Request &request, const Arguments &args) {
  std::string path = args.string("path");
  const std::uint64_t offset = args.unsigned_integer("offset");
  const std::uint64_t length = args.unsigned_integer("length");
  return task(request, path, [path, offset, length] { return read_range(path, offset, length); });
}

std::variant<Reply, Task> run_list_pdfs(StateRegistry &, const Request &request, const Arguments &args) {
  std::string directory = args.string("directory");
  return task(request, directory, [directory] { return list_pdfs(directory); });
}

std::variant<Reply, Task> run_load_library(StateRegistry &, const Request &request, const Arguments &) {
  return task(request, data_file("library.json"), [] { return load_library(); });
}

std::variant<Reply, Task> run_save_library(StateRegistry &state, const Request &request, const Arguments &args) {
  std::string text = args.string("json");
  const SaveOptions options{.set_aside = args.optional_boolean("set_aside")};
  LibraryLock &lock = state.get<LibraryLock>();
  return task(request, data_file("library.json"),
              [&lock, text = std::move(text), options] { return save_library(lock, text, options); });
}

std::variant<Reply, Task> run_cover_load(StateRegistry &, const Request &request, const Arguments &args) {
  std::string key = args.string("key");
  return task(request, data_file("covers/" + key + ".jpg"), [key] { return cover_load(key); });
}

std::variant<Reply, Task> run_cover_save(StateRegistry &, const Request &request, const Arguments &) {
  const Bytes *body = std::get_if<Bytes>(&request.payload);
  if (!body) return Reply::failure(Reply::Status::Failed, "표지 데이터가 없습니다");
  std::optional<std::string_view> key;
  if (auto header = request.headers.find("x-cover-key"); header != request.headers.end()) key = header->second;
  return to_reply(cover_save(key, *body));
}

std::variant<Reply, Task> run_take_pending_files(StateRegistry &state, const Request &, const Arguments &) {
  return Reply::json(take_pending_files(state.get<PendingFiles>()));
}

struct CommandEntry {
  std::string_view name;
  Command run;
};

constexpr CommandEntry kCommands[] = {
    {"file_info", run_file_info},
    {"read_range", run_read_range},
    {"list_pdfs", run_list_pdfs},
    {"load_library", run_load_library},
    {"save_library", run_save_library},
    {"cover_load", run_cover_load},
    {"cover_save", run_cover_save},
    {"take_pending_files", run_take_pending_files},
};

}  // namespace

Reply Reply::json(const nlohmann::json &value) { return Reply{Status::Ok, "application/json", compact_text(value)}; }

Reply Reply::json(const nlohmann::ordered_json &value) {
  return Reply{Status::Ok, "application/json", compact_text(value)};
}

Reply Reply::bytes(Bytes bytes) { return Reply{Status::Ok, "application/octet-stream", std::move(bytes)}; }

Reply Reply::failure(Status status, std::string_view message) {
  return Reply{status, "application/json", compact_text(nlohmann::json(std::string(message)))};
}

int http_status(Reply::Status status) {
  switch (status) {
    case Reply::Status::Ok: return 200;
    case Reply::Status::BadArguments: return 400;
    case Reply::Status::NotFound: return 404;
    case Reply::Status::Failed: break;
  }
  return 500;
}

Lane task_lane(std::string_view command) { return command == "save_library" ? Lane::LibrarySave : Lane::Shared; }

std::variant<Reply, Task> dispatch(StateRegistry &state, const Request &request) {
  for (const CommandEntry &command : kCommands) {
    if (command.name != request.command) continue;
    try {
      return command.run(state, request, Arguments(command.name, request));
    } catch (const ArgumentError &error) {
      return Reply::failure(Reply::Status::BadArguments, error.message);
    } catch (const std::exception &error) {
      return Reply::failure(Reply::Status::Failed, error.what());
    } catch (...) {
      return Reply::failure(Reply::Status::Failed, "unknown failure");
    }
  }
  return Reply::failure(Reply::Status::NotFound, "command " + request.command + " not found");
}

}  // namespace host
