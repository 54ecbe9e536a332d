// src/shell/gtk/ipc_bridge.cpp — taking requests apart, running them and answering each once.
#include "shell/gtk/ipc_bridge.h"

#include <algorithm>
#include <cctype>
#include <memory>
#include <optional>
#include <string>

#include "boundary.h"
#include "shell/gtk/gtk_app.h"
#include "shell/gtk/scheme_reply.h"

namespace shell::gtk {
namespace {

// Larger bodies are refused before anything runs; the largest real one is the library text.
constexpr std::size_t kMaxBody = 64 * 1024 * 1024;
constexpr guint kWorkerThreads = 4;

using Status = host::Reply::Status;

// The cast to unsigned char matters: tolower is undefined for negative values, which bytes above
// 127 can be.
std::string lower(std::string text) {
  for (char &c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

// The body, or nothing when it is larger than kMaxBody or cannot be read.
std::optional<host::Bytes> read_body(WebKitURISchemeRequest *request) {
  // A request without a body stream counts as an empty body, not as a failure.
  GInputStream *stream = webkit_uri_scheme_request_get_http_body(request);
  host::Bytes body;
  if (!stream) return body;
  std::uint8_t buffer[65536];
  std::optional<host::Bytes> result;
  while (true) {
    const gssize n = g_input_stream_read(stream, buffer, sizeof buffer, nullptr, nullptr);
    // The error test must come first, as a negative n would turn into a huge size in the cast. A
    // body of exactly 67108864 bytes still passes; one byte more leaves result empty.
    if (n < 0 || body.size() + static_cast<std::size_t>(n) > kMaxBody) break;
    if (n == 0) {
      result = std::move(body);
      break;
    }
    body.insert(body.end(), buffer, buffer + n);
  }
  g_object_unref(stream);
  return result;
}

}  // namespace

// Both pools share run_task. The lane's single thread makes library saves run one after another in
// the order they were pushed, while up to four other tasks run beside them.
IpcBridge::IpcBridge(GtkApp &app)
    : app_(app), operations_(app), pool_(g_thread_pool_new(run_task, this, kWorkerThreads, FALSE, nullptr)),
      library_lane_(g_thread_pool_new(run_task, this, 1, FALSE, nullptr)) {}

IpcBridge::~IpcBridge() {
  *open_ = false;
  // While this thread holds the main context, a task that ends now cannot answer from its worker
  // thread (g_main_context_invoke would take the free context there): its reply is queued for a loop
  // that no longer runs.
  const bool held = g_main_context_acquire(nullptr);
  // The second argument is what differs: FALSE lets queued saves run, TRUE discards queued tasks.
  // Both calls wait, so no worker can touch operations_ after the members are gone.
  g_thread_pool_free(library_lane_, FALSE, TRUE);
  g_thread_pool_free(pool_, TRUE, TRUE);
  if (held) g_main_context_release(nullptr);
}

// The responder may outlive handle() by a whole task, so it holds its own reference to the
// request. It also shares the open flag, which stays readable after the bridge is destroyed.
host::Responder IpcBridge::responder_for(WebKitURISchemeRequest *request) {
  std::shared_ptr<WebKitURISchemeRequest> held(WEBKIT_URI_SCHEME_REQUEST(g_object_ref(request)), g_object_unref);
  return host::Responder([held, open = open_, &config = app_.config()](const host::Reply &reply) {
    if (!*open) return;
    finish_request(held.get(),
                   {host::http_status(reply.status),
                    reply.content_type,
                    bytes_of(reply.body),
                    {{"Access-Control-Allow-Origin", std::string(kPageOrigin)}, {"Cache-Control", "no-store"}}},
                   config.content_security_policy);
  });
}

// Checks origin, method, address and body in that order, before any command runs. Each refusal
// answers and returns, and past the checks the responder is moved to exactly one runner.
void IpcBridge::handle(WebKitURISchemeRequest *request) {
  host::Responder responder = responder_for(request);
  SoupMessageHeaders *headers = webkit_uri_scheme_request_get_http_headers(request);
  // Missing headers leave origin null, which never equals the page's origin, so such a request is
  // refused.
  const char *origin = headers ? soup_message_headers_get_one(headers, "Origin") : nullptr;
  // WebKit sends no preflight to a custom scheme: a foreign page's request would already run here.
  if (g_strcmp0(origin, std::string(kPageOrigin).c_str()) != 0) {
    responder.fail(Status::Forbidden, std::string("requests are only taken from the page's own origin, not from ") +
                                          (origin ? origin : "an unknown origin"));
    return;
  }
  if (g_strcmp0(webkit_uri_scheme_request_get_http_method(request), "POST") != 0) {
    responder.fail(Status::MethodNotAllowed, "commands are sent with POST");
    return;
  }
  GUri *uri = g_uri_parse(webkit_uri_scheme_request_get_uri(request), G_URI_FLAGS_NONE, nullptr);
  char *name = uri && g_strcmp0(g_uri_get_host(uri), "localhost") == 0
                   ? g_uri_unescape_string(g_uri_get_path(uri), nullptr)
                   : nullptr;
  if (uri) g_uri_unref(uri);
  if (!name || name[0] != '/') {
    g_free(name);
    responder.fail(Status::NotFound, "not a command address");
    return;
  }
  host::Request message;
  message.command = name + 1;
  g_free(name);

  auto body = read_body(request);
  if (!body) {
    responder.fail(Status::TooLarge, "the request body of " + message.command + " is larger than 64 MiB or unreadable");
    return;
  }
  if (headers) {
    // Names are stored in lower case so that lookups need not care about spelling. For a repeated
    // header the last value wins: X-A: 1 followed by x-a: 2 leaves 2 under x-a.
    soup_message_headers_foreach(
        headers,
        [](const char *header, const char *value, gpointer data) {
          static_cast<std::map<std::string, std::string> *>(data)->insert_or_assign(lower(header), value);
        },
        &message.headers);
  }
  const char *type = headers ? soup_message_headers_get_content_type(headers, nullptr) : nullptr;
  if (g_strcmp0(type, "application/octet-stream") == 0) {
    message.payload = std::move(*body);
  } else if (body->empty()) {
    // A command sent without arguments still gets a JSON object to look into.
    message.payload = nlohmann::json::object();
  } else {
    // With exceptions switched off, bad JSON comes back as a discarded value. Any valid JSON
    // passes, arrays and plain numbers included.
    auto args = nlohmann::json::parse(body->begin(), body->end(), nullptr, false);
    if (args.is_discarded()) {
      responder.fail(Status::BadArguments, "invalid args for command `" + message.command + "`: the body is not JSON");
      return;
    }
    message.payload = std::move(args);
  }

  // The shell's own operations are asked first, so a name they handle never reaches the command
  // handler.
  if (operations_.handles(message.command)) {
    operations_.run(message, std::move(responder));
  } else {
    run_command(message, std::move(responder));
  }
}

// A task command on its way through a worker: the worker runs the task, the main loop answers.
struct IpcBridge::PendingTask {
  host::Task task;
  std::string command;
  host::Responder responder;
  // Written by the worker and read by the main loop only after the hand-over, so it needs no lock.
  host::Reply reply;
};

void IpcBridge::run_command(const host::Request &request, host::Responder responder) {
  auto outcome = app_.run_command(request);
  // A command that already has its answer is replied to here, without a worker.
  if (auto *reply = std::get_if<host::Reply>(&outcome)) {
    responder.reply(*reply);
    return;
  }
  const boundary::OperationInfo *command = boundary::find_operation(request.command);
  const bool library_save = command && command->runs == boundary::Runs::LibrarySave;
  // Owned by no one but the pool's queue from the push on: run_task passes it to the main loop
  // callback, which deletes it.
  auto *pending = new PendingTask{std::move(std::get<host::Task>(outcome)), request.command, std::move(responder), {}};
  g_thread_pool_push(library_save ? library_lane_ : pool_, pending, nullptr);
}

void IpcBridge::run_task(gpointer data, gpointer bridge) {
  auto *pending = static_cast<PendingTask *>(data);
  static_cast<IpcBridge *>(bridge)->operations_.delay_task(pending->command);
  // An exception leaving a thread function would end the process, so each one becomes a Failed
  // reply.
  try {
    pending->reply = pending->task();
  } catch (const std::exception &error) {
    pending->reply = host::Reply::failure(Status::Failed, error.what());
  } catch (...) {
    pending->reply = host::Reply::failure(Status::Failed, "unknown failure");
  }
  // Whatever the task captured is released here on the worker, before the answer is handed over.
  pending->task = nullptr;
  g_main_context_invoke(
      nullptr,
      [](gpointer data) {
        std::unique_ptr<PendingTask> pending(static_cast<PendingTask *>(data));
        pending->responder.reply(pending->reply);
        return G_SOURCE_REMOVE;
      },
      pending);
}

}  // namespace shell::gtk
