// src/shell/gtk/ipc_bridge.cpp — taking requests apart, running them and answering each once.
#include "shell/gtk/ipc_bridge.h"

#include <algorithm>
#include <cctype>
#include <memory>
#include <optional>
#include <string>

#include "shell/gtk/automation.h"
#include "shell/gtk/book_reads.h"
#include "shell/gtk/gtk_app.h"
#include "shell/gtk/scheme_reply.h"

namespace shell::gtk {
namespace {

// Larger bodies are refused before anything runs; the largest real one is the library text.
constexpr std::size_t kMaxBody = 64 * 1024 * 1024;
constexpr guint kWorkerThreads = 4;

using Status = host::Reply::Status;

std::string lower(std::string text) {
  for (char &c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

// The body, or nothing when it is larger than kMaxBody or cannot be read.
std::optional<host::Bytes> read_body(WebKitURISchemeRequest *request) {
  GInputStream *stream = webkit_uri_scheme_request_get_http_body(request);
  host::Bytes body;
  if (!stream) return body;
  std::uint8_t buffer[65536];
  std::optional<host::Bytes> result;
  while (true) {
    const gssize n = g_input_stream_read(stream, buffer, sizeof buffer, nullptr, nullptr);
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

template <class T>
std::optional<T> argument(const nlohmann::json &args, const char *name) {
  if (!args.is_object() || !args.contains(name)) return std::nullopt;
  const auto &value = args[name];
  if constexpr (std::is_same_v<T, std::string>) {
    if (value.is_string()) return value.get<std::string>();
  } else if constexpr (std::is_same_v<T, bool>) {
    if (value.is_boolean()) return value.get<bool>();
  } else if constexpr (std::is_same_v<T, guint>) {
    if (value.is_number_unsigned() && value.get<std::uint64_t>() <= G_MAXUINT) return value.get<guint>();
  }
  return std::nullopt;
}

// Automation's list of paths: an array of strings, or null for a cancelled dialog.
std::optional<std::optional<std::vector<std::string>>> path_list(const nlohmann::json &args) {
  if (!args.is_object() || !args.contains("paths")) return std::nullopt;
  const auto &value = args["paths"];
  if (value.is_null()) return std::optional<std::vector<std::string>>{};
  if (!value.is_array()) return std::nullopt;
  std::vector<std::string> paths;
  for (const auto &item : value) {
    if (!item.is_string()) return std::nullopt;
    paths.push_back(item.get<std::string>());
  }
  return std::optional<std::vector<std::string>>{std::move(paths)};
}

}  // namespace

// One request from the page, answered exactly once.
class IpcBridge::Call {
 public:
  Call(WebKitURISchemeRequest *request, const Config &config)
      : request_(WEBKIT_URI_SCHEME_REQUEST(g_object_ref(request))), config_(&config) {}
  Call(Call &&other) noexcept
      : message(std::move(other.message)), request_(std::exchange(other.request_, nullptr)), config_(other.config_) {}
  Call &operator=(Call &&) = delete;
  ~Call() {
    if (request_) g_object_unref(request_);
  }

  void reply(const host::Reply &reply) { reply_with_status(host::http_status(reply.status), reply); }
  void fail(int status, std::string_view message) {
    reply_with_status(status, host::Reply::failure(Status::Failed, message));
  }
  void fail(Status status, std::string_view message) { reply(host::Reply::failure(status, message)); }
  void ok(const nlohmann::json &value = nullptr) { reply(host::Reply::json(value)); }

  const nlohmann::json &args() const {
    static const nlohmann::json none = nlohmann::json::object();
    const auto *json = std::get_if<nlohmann::json>(&message.payload);
    return json ? *json : none;
  }

  host::Request message;

 private:
  void reply_with_status(int status, const host::Reply &reply) {
    if (!request_) return;
    finish_request(request_,
                   {status,
                    reply.content_type,
                    bytes_of(reply.body),
                    {{"Access-Control-Allow-Origin", std::string(kPageOrigin)}, {"Cache-Control", "no-store"}}},
                   config_->content_security_policy);
    g_object_unref(std::exchange(request_, nullptr));
  }

  WebKitURISchemeRequest *request_;
  const Config *config_;
};

IpcBridge::IpcBridge(GtkApp &app)
    : app_(app), pool_(g_thread_pool_new(run_task, this, kWorkerThreads, FALSE, nullptr)),
      library_lane_(g_thread_pool_new(run_task, this, 1, FALSE, nullptr)) {}

IpcBridge::~IpcBridge() {
  // While this thread holds the main context, a task that ends now cannot answer from its worker
  // thread (g_main_context_invoke would take the free context there): its reply is queued for a loop
  // that no longer runs.
  const bool held = g_main_context_acquire(nullptr);
  g_thread_pool_free(library_lane_, FALSE, TRUE);
  g_thread_pool_free(pool_, TRUE, TRUE);
  if (held) g_main_context_release(nullptr);
}

void IpcBridge::handle(WebKitURISchemeRequest *request) {
  Call call(request, app_.config());
  SoupMessageHeaders *headers = webkit_uri_scheme_request_get_http_headers(request);
  const char *origin = headers ? soup_message_headers_get_one(headers, "Origin") : nullptr;
  // WebKit sends no preflight to a custom scheme: a foreign page's request would already run here.
  if (g_strcmp0(origin, std::string(kPageOrigin).c_str()) != 0) {
    call.fail(403, std::string("requests are only taken from the page's own origin, not from ") + (origin ? origin : "an unknown origin"));
    return;
  }
  if (g_strcmp0(webkit_uri_scheme_request_get_http_method(request), "POST") != 0) {
    call.fail(405, "commands are sent with POST");
    return;
  }
  GUri *uri = g_uri_parse(webkit_uri_scheme_request_get_uri(request), G_URI_FLAGS_NONE, nullptr);
  char *name = uri && g_strcmp0(g_uri_get_host(uri), "localhost") == 0
                   ? g_uri_unescape_string(g_uri_get_path(uri), nullptr)
                   : nullptr;
  if (uri) g_uri_unref(uri);
  if (!name || name[0] != '/') {
    g_free(name);
    call.fail(Status::NotFound, "not a command address");
    return;
  }
  call.message.command = name + 1;
  g_free(name);

  auto body = read_body(request);
  if (!body) {
    call.fail(413, "the request body of " + call.message.command + " is larger than 64 MiB or unreadable");
    return;
  }
  if (headers) {
    soup_message_headers_foreach(
        headers,
        [](const char *header, const char *value, gpointer data) {
          static_cast<std::map<std::string, std::string> *>(data)->insert_or_assign(lower(header), value);
        },
        &call.message.headers);
  }
  const char *type = headers ? soup_message_headers_get_content_type(headers, nullptr) : nullptr;
  if (g_strcmp0(type, "application/octet-stream") == 0) {
    call.message.payload = std::move(*body);
  } else if (body->empty()) {
    call.message.payload = nlohmann::json::object();
  } else {
    auto args = nlohmann::json::parse(body->begin(), body->end(), nullptr, false);
    if (args.is_discarded()) {
      call.fail(Status::BadArguments, "invalid args for command `" + call.message.command + "`: the body is not JSON");
      return;
    }
    call.message.payload = std::move(args);
  }

  if (call.message.command.starts_with("shell/")) {
    run_shell_operation(std::move(call));
  } else if (call.message.command.starts_with("automation/") && app_.automation()) {
    run_automation_operation(std::move(call));
  } else {
    run_command(std::move(call));
  }
}

// A task command on its way through the worker pool: the worker runs the task, the main loop
// answers the call.
struct IpcBridge::PendingTask {
  host::Task task;
  Call call;
  host::Reply reply;
};

void IpcBridge::run_command(Call call) {
  const auto &commands = app_.commands();
  if (!commands) {
    call.fail(Status::NotFound, "command " + call.message.command + " not found");
    return;
  }
  auto outcome = commands(app_, call.message);
  if (auto *reply = std::get_if<host::Reply>(&outcome)) {
    call.reply(*reply);
    return;
  }
  const bool library_save = host::task_lane(call.message.command) == host::Lane::LibrarySave;
  auto *pending = new PendingTask{std::move(std::get<host::Task>(outcome)), std::move(call), {}};
  g_thread_pool_push(library_save ? library_lane_ : pool_, pending, nullptr);
}

void IpcBridge::run_task(gpointer data, gpointer bridge) {
  auto *pending = static_cast<PendingTask *>(data);
  static_cast<IpcBridge *>(bridge)->delay_task(pending->call.message.command);
  try {
    pending->reply = pending->task();
  } catch (const std::exception &error) {
    pending->reply = host::Reply::failure(Status::Failed, error.what());
  } catch (...) {
    pending->reply = host::Reply::failure(Status::Failed, "unknown failure");
  }
  pending->task = nullptr;
  g_main_context_invoke(
      nullptr,
      [](gpointer data) {
        std::unique_ptr<PendingTask> pending(static_cast<PendingTask *>(data));
        pending->call.reply(pending->reply);
        return G_SOURCE_REMOVE;
      },
      pending);
}

void IpcBridge::delay_task(const std::string &command) {
  guint delay_ms = 0;
  {
    std::lock_guard lock(task_delays_mutex_);
    if (auto delay = task_delays_ms_.find(command); delay != task_delays_ms_.end()) delay_ms = delay->second;
  }
  if (delay_ms > 0) g_usleep(gulong{delay_ms} * 1000);
}

void IpcBridge::run_shell_operation(Call call) {
  const std::string &name = call.message.command;
  const auto &args = call.args();
  MainWindow *window = app_.main_window();
  const bool has_window = window && window->alive();

  if (name == "shell/version") {
    call.ok(app_.config().version);
  } else if (name == "shell/open_files_dialog" || name == "shell/open_folder_dialog") {
    if (!app_.open_dialog_allowed()) {
      call.fail(403, "the open dialog is not allowed");
      return;
    }
    const auto kind = name == "shell/open_files_dialog" ? OpenDialog::Kind::Files : OpenDialog::Kind::Folder;
    auto shared = std::make_shared<Call>(std::move(call));
    const bool shown = dialog_.open(kind, has_window ? window->gtk_window() : nullptr,
                                    [shared](nlohmann::json result) { shared->ok(result); });
    if (!shown) shared->fail(409, "an open dialog is already showing");
  } else if (name == "shell/open_link") {
    const auto url = argument<std::string>(args, "url");
    if (!url) {
      call.fail(Status::BadArguments, "invalid args `url` for command `shell/open_link`: expected a string");
      return;
    }
    GUri *uri = g_uri_parse(url->c_str(), G_URI_FLAGS_NONE, nullptr);
    const bool allowed = uri && g_uri_get_host(uri) && *g_uri_get_host(uri) &&
                         app_.link_allowed(lower(g_uri_get_scheme(uri)));
    if (uri) g_uri_unref(uri);
    if (!allowed) {
      call.fail(403, "only http and https addresses are opened: " + *url);
      return;
    }
    GError *error = nullptr;
    if (gtk_show_uri_on_window(has_window ? window->gtk_window() : nullptr, url->c_str(), GDK_CURRENT_TIME, &error)) {
      call.ok();
    } else {
      call.fail(Status::Failed, std::string("could not open the address: ") + (error ? error->message : *url));
      g_clear_error(&error);
    }
  } else if (name == "shell/set_title") {
    const auto title = argument<std::string>(args, "title");
    if (!title) {
      call.fail(Status::BadArguments, "invalid args `title` for command `shell/set_title`: expected a string");
      return;
    }
    if (has_window) window->set_title(*title);
    call.ok();
  } else if (name == "shell/is_fullscreen") {
    call.ok(has_window && window->fullscreen());
  } else if (name == "shell/set_fullscreen") {
    const auto on = argument<bool>(args, "fullscreen");
    if (!on) {
      call.fail(Status::BadArguments, "invalid args `fullscreen` for command `shell/set_fullscreen`: expected a boolean");
      return;
    }
    if (has_window) window->set_fullscreen(*on);
    call.ok();
  } else if (name == "shell/destroy") {
    call.ok();
    if (has_window) window->destroy();
  } else {
    call.fail(Status::NotFound, "command " + name + " not found");
  }
}

void IpcBridge::run_automation_operation(Call call) {
  const std::string &name = call.message.command;
  MainWindow *window = app_.main_window();
  if (!window || !window->alive()) {
    call.fail(Status::Failed, "the window is gone");
    return;
  }
  if (name == "automation/answer_dialog" || name == "automation/drop") {
    auto paths = path_list(call.args());
    if (!paths || (name == "automation/drop" && !*paths)) {
      call.fail(Status::BadArguments, "invalid args `paths` for command `" + name + "`: expected an array of strings");
      return;
    }
    if (name == "automation/answer_dialog") {
      dialog_.answer_next(std::move(*paths));
    } else {
      window->drops().drop(**paths);
    }
    call.ok();
  } else if (name == "automation/delay_tasks") {
    // Stands in for a slow or dead disk: every later task of the command waits this long first.
    const auto command = argument<std::string>(call.args(), "command");
    const auto ms = argument<guint>(call.args(), "ms");
    if (!command || !ms) {
      call.fail(Status::BadArguments,
                "invalid args for command `" + name + "`: expected a string `command` and a whole `ms`");
      return;
    }
    std::lock_guard lock(task_delays_mutex_);
    task_delays_ms_[*command] = *ms;
    call.ok();
  } else if (name == "automation/request_close") {
    call.ok();
    window->request_close();
  } else if (name == "automation/delay_book_reads") {
    const auto ms = argument<guint>(call.args(), "ms");
    if (!ms || *ms > 600000) {
      call.fail(Status::BadArguments, "invalid args `ms` for command `" + name + "`: expected 0 … 600000");
      return;
    }
    delay_book_reads(window->view(), *ms);
    call.ok();
  } else if (name == "automation/touchpad_pinch") {
    const auto &args = call.args();
    const auto number = [&args](const char *key) { return args.is_object() && args.contains(key) && args[key].is_number(); };
    const bool scales_ok = args.is_object() && args.contains("scales") && args["scales"].is_array() &&
                           std::ranges::all_of(args["scales"], [](const auto &scale) { return scale.is_number(); });
    if (!number("x") || !number("y") || !scales_ok) {
      call.fail(Status::BadArguments, "invalid args for command `" + name + "`: expected numbers x, y and an array scales");
      return;
    }
    put_touchpad_pinch(GTK_WIDGET(window->view()), args["x"], args["y"], args["scales"].get<std::vector<double>>());
    call.ok();
  } else {
    call.fail(Status::NotFound, "command " + name + " not found");
  }
}

}  // namespace shell::gtk
