// src/lib/operation.h — running one declared operation (boundary.h): decode its arguments, refuse
// the first bad one before anything runs, and run its handler. The dispatchers generated from the
// declaration call these for the host's commands and the shell's operations alike.
#pragma once

#include <exception>
#include <optional>
#include <string_view>
#include <utility>

#include "lib/arguments.h"
#include "lib/bridge.h"
#include "lib/responder.h"

namespace host {

// The answer to a name nobody declared.
Reply not_found(std::string_view name);

// A line on standard error for an operation that threw after it took its responder.
void report_operation_failure(std::string_view name, std::string_view error);

// Decodes the arguments of Operation; a refusal (or anything thrown) becomes the failure reply.
template <class Operation>
std::variant<Operation, Reply> decode(const Request &request) {
  try {
    return Operation::decode(Arguments(Operation::info.name, request));
  } catch (const ArgumentError &error) {
    return Reply::failure(Reply::Status::BadArguments, error.message);
  } catch (const std::exception &error) {
    return Reply::failure(Reply::Status::Failed, error.what());
  }
}

// A command: answered now (Reply) or by the task it hands back. Never throws.
template <class Operation, class Context, class Handler>
Outcome run_command(Handler &handler, Context &context, const Request &request) {
  auto decoded = decode<Operation>(request);
  if (auto *refusal = std::get_if<Reply>(&decoded)) return std::move(*refusal);
  try {
    return handler(context, std::move(std::get<Operation>(decoded)));
  } catch (const std::exception &error) {
    return Reply::failure(Reply::Status::Failed, error.what());
  } catch (...) {
    return Reply::failure(Reply::Status::Failed, "unknown failure");
  }
}

// An operation that answers through its responder, now or later; refused while the window is gone
// when it needs the window (Context::has_window()).
template <class Operation, class Context, class Handler>
void run_operation(Handler &handler, Context &context, const Request &request, Responder responder) {
  if constexpr (Operation::info.needs_window) {
    if (!context.has_window()) {
      responder.fail(Reply::Status::Failed, "the window is gone");
      return;
    }
  }
  auto decoded = decode<Operation>(request);
  if (auto *refusal = std::get_if<Reply>(&decoded)) {
    responder.reply(*refusal);
    return;
  }
  try {
    handler(context, std::move(std::get<Operation>(decoded)), std::move(responder));
  } catch (const std::exception &error) {
    // The responder went with the handler and has answered that nothing was answered.
    report_operation_failure(request.command, error.what());
  }
}

}  // namespace host
