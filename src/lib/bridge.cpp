#include "lib/bridge.h"

#include <cstdio>
#include <exception>
#include <optional>

#include "boundary.h"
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

// command: its declared name; subject: the path it works on, named in the log when it fails.
template <class Work>
Task task(std::string_view command, std::string subject, Work work) {
  return [command, subject = std::move(subject), work = std::move(work)]() mutable {
    Reply reply = guarded([&] { return to_reply(work()); });
    if (reply.status != Reply::Status::Ok) log_failure(command, subject, reply);
    return reply;
  };
}

namespace commands = boundary::commands;

Task run_file_info(StateRegistry &, commands::FileInfo args) {
  return task(args.info.name, args.path, [path = args.path] { return file_info(path); });
}

Task run_read_range(StateRegistry &, commands::ReadRange args) {
  return task(args.info.name, args.path, [args] { return read_range(args.path, args.offset, args.length); });
}

Task run_list_pdfs(StateRegistry &, commands::ListPdfs args) {
  return task(args.info.name, args.directory, [directory = args.directory] { return list_pdfs(directory); });
}

Task run_load_library(StateRegistry &, commands::LoadLibrary args) {
  return task(args.info.name, data_file("library.json"), [] { return load_library(); });
}

Task run_save_library(StateRegistry &state, commands::SaveLibrary args) {
  const SaveOptions options{.set_aside = args.set_aside};
  LibraryLock &lock = state.get<LibraryLock>();
  return task(args.info.name, data_file("library.json"),
              [&lock, text = std::move(args.json), options] { return save_library(lock, text, options); });
}

Task run_cover_load(StateRegistry &, commands::CoverLoad args) {
  return task(args.info.name, data_file("covers/" + args.key + ".jpg"), [key = args.key] { return cover_load(key); });
}

Reply run_cover_save(StateRegistry &, commands::CoverSave args) {
  if (!args.body) return Reply::failure(Reply::Status::Failed, "표지 데이터가 없습니다");
  std::optional<std::string_view> key;
  if (args.x_cover_key) key = *args.x_cover_key;
  return to_reply(cover_save(key, *args.body));
}

Reply run_take_pending_files(StateRegistry &state, commands::TakePendingFiles) {
  return Reply::json(take_pending_files(state.get<PendingFiles>()));
}

constexpr boundary::CommandHandlers<StateRegistry> kHandlers{
    .file_info = run_file_info,
    .read_range = run_read_range,
    .list_pdfs = run_list_pdfs,
    .load_library = run_load_library,
    .save_library = run_save_library,
    .cover_load = run_cover_load,
    .cover_save = run_cover_save,
    .take_pending_files = run_take_pending_files,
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
    case Reply::Status::Forbidden: return 403;
    case Reply::Status::NotFound: return 404;
    case Reply::Status::MethodNotAllowed: return 405;
    case Reply::Status::Conflict: return 409;
    case Reply::Status::TooLarge: return 413;
    case Reply::Status::Failed: break;
  }
  return 500;
}

Reply not_found(std::string_view name) {
  return Reply::failure(Reply::Status::NotFound, "command " + std::string(name) + " not found");
}

void report_operation_failure(std::string_view name, std::string_view error) {
  const std::string line = "책펼침: 경고: " + std::string(name) + " 작업이 실패했습니다: " + std::string(error) + "\n";
  std::fputs(line.c_str(), stderr);
}

Outcome dispatch(StateRegistry &state, const Request &request) { return boundary::dispatch(kHandlers, state, request); }

}  // namespace host
