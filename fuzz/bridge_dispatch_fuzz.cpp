// The bridge's argument decoding: any command name, any JSON argument value or byte body, any cover
// key header, as the shell hands them to dispatch. Every request gets exactly one well-formed reply.
#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <array>

#include "lib/bridge.h"
#include "lib/state.h"
#include "sandbox.h"

namespace {

using host::Reply;
using nlohmann::json;

constexpr std::array<std::string_view, 8> kCommands = {
    "file_info", "read_range", "list_pdfs", "load_library", "save_library", "cover_load", "cover_save",
    "take_pending_files"};

// Tasks that stay inside the application data directory. file_info, read_range and list_pdfs take
// paths anywhere on the disk, so only their argument decoding runs here.
constexpr std::array<std::string_view, 3> kSandboxedTasks = {"load_library", "save_library", "cover_load"};

host::StateRegistry &state() {
  static host::StateRegistry registry = [] {
    host::StateRegistry made;
    made.manage<host::PendingFiles>();
    made.manage<host::LibraryLock>();
    return made;
  }();
  return registry;
}

void check_reply(const Reply &reply) {
  FUZZ_EXPECT(reply.content_type == "application/json" || reply.content_type == "application/octet-stream");
  if (reply.status != Reply::Status::Ok) {
    // A failure's body is the JSON string of its message.
    const json message = json::parse(reply.body.begin(), reply.body.end(), nullptr, false);
    FUZZ_EXPECT(message.is_string());
  } else if (reply.content_type == "application/json") {
    FUZZ_EXPECT(json::accept(reply.body.begin(), reply.body.end()));
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
  host::fuzz::sandbox();
  FuzzedDataProvider input(data, size);
  host::Request request;
  request.command = input.ConsumeBool() ? std::string(input.PickValueInArray(kCommands))
                                        : input.ConsumeRandomLengthString(64);
  if (input.ConsumeBool()) request.headers["x-cover-key"] = input.ConsumeRandomLengthString(80);
  if (input.ConsumeBool()) {
    request.payload = input.ConsumeRemainingBytes<std::uint8_t>();
  } else {
    // The shell answers a body that is not JSON itself, and sends an empty body as {}.
    const std::string body = input.ConsumeRemainingBytesAsString();
    json arguments = body.empty() ? json::object() : json::parse(body, nullptr, false);
    if (arguments.is_discarded()) return -1;
    request.payload = std::move(arguments);
  }

  auto outcome = host::dispatch(state(), request);
  if (const Reply *reply = std::get_if<Reply>(&outcome)) {
    check_reply(*reply);
    return 0;
  }
  FUZZ_EXPECT(std::find(kCommands.begin(), kCommands.end(), request.command) != kCommands.end());
  if (std::find(kSandboxedTasks.begin(), kSandboxedTasks.end(), request.command) != kSandboxedTasks.end()) {
    check_reply(std::get<host::Task>(outcome)());
  }
  return 0;
}
