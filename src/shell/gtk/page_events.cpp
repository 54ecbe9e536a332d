// src/shell/gtk/page_events.cpp — the dispatcher script and the host side of page events.
#include "shell/gtk/page_events.h"

#include <cstdio>
#include <memory>

#include "boundary.h"

namespace shell::gtk {
namespace {

// The dispatcher, window[name]: listen(event, handler) → unsubscribe, setCloseHook(hook), and for
// the host emit(event, payload) and requestClose() → whether a hook was started. Events nobody
// listens to yet are kept (the newest 64 per name) and handed to the first listener.
constexpr const char *kDispatcherScript = R"JS(((name) => {
  const listeners = new Map();
  const waiting = new Map();
  let closeHook = null;
  const deliver = (handler, payload) => {
    try { handler(payload); } catch (error) { console.error(error); }
  };
  Object.defineProperty(window, name, { value: Object.freeze({
    emit(event, payload) {
      const handlers = listeners.get(event);
      if (handlers && handlers.size > 0) {
        for (const handler of [...handlers]) deliver(handler, payload);
        return;
      }
      const kept = waiting.get(event) ?? [];
      kept.push(payload);
      waiting.set(event, kept.slice(-64));
    },
    listen(event, handler) {
      const handlers = listeners.get(event) ?? new Set();
      listeners.set(event, handlers);
      handlers.add(handler);
      const kept = waiting.get(event);
      waiting.delete(event);
      if (kept) queueMicrotask(() => kept.forEach((payload) => deliver(handler, payload)));
      return () => { handlers.delete(handler); };
    },
    setCloseHook(hook) { closeHook = typeof hook === 'function' ? hook : null; },
    requestClose() {
      if (!closeHook) return false;
      deliver(closeHook);
      return true;
    },
  }) });
}))JS";

// The dispatcher as the host's scripts reach it.
std::string dispatcher() { return std::string("window.") + boundary::page_globals::dispatcher; }

}  // namespace

// The script is registered with the content manager, so it runs again in each new top-frame
// document, before the page's own scripts can look for the dispatcher. The signal handlers keep a
// bare pointer to this object, which must therefore outlive the view's signals.
void PageEvents::attach(WebKitWebView *view, WebKitUserContentManager *content) {
  view_ = view;
  // The script is a function expression, called here with the global's name. Dumping the name as
  // JSON quotes it, which makes it a valid JavaScript string literal.
  const std::string source =
      std::string(kDispatcherScript) + "(" + nlohmann::json(boundary::page_globals::dispatcher).dump() + ");";
  WebKitUserScript *script = webkit_user_script_new(source.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                    WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
  // The content manager keeps its own reference to the script, so ours is released right after.
  webkit_user_content_manager_add_script(content, script);
  webkit_user_script_unref(script);
  g_signal_connect(view, "load-changed", G_CALLBACK(on_load_changed), this);
  g_signal_connect(view, "web-process-terminated", G_CALLBACK(on_web_process_terminated), this);
}

// A starting load closes the gate for emit and a committed one opens it; the other load events
// change nothing. If A and B are emitted while a page loads, both wait and are sent in that order
// at the commit.
void PageEvents::on_load_changed(WebKitWebView *, WebKitLoadEvent event, PageEvents *self) {
  if (event == WEBKIT_LOAD_STARTED) {
    self->committed_ = false;
  } else if (event == WEBKIT_LOAD_COMMITTED) {
    // This must be set before the loop below, or emit would put each event back into waiting_
    // instead of sending it.
    self->committed_ = true;
    auto waiting = std::move(self->waiting_);
    self->waiting_.clear();
    for (const auto &[name, payload] : waiting) self->emit(name, payload);
  }
}

// With the web process gone there is no document to run scripts in. Clearing committed_ makes emit
// keep its events for the next committed load and makes request_close answer false at once.
void PageEvents::on_web_process_terminated(WebKitWebView *, WebKitWebProcessTerminationReason reason,
                                           PageEvents *self) {
  std::fprintf(stderr, "책펼침: 웹 프로세스가 끝났습니다 (%s)\n",
               reason == WEBKIT_WEB_PROCESS_CRASHED ? "crashed" : "terminated");
  self->committed_ = false;
}

// An event can wait in two places: here until a document is committed, then in the page's
// dispatcher until something listens for it. This first queue has no limit and keeps the order of
// the calls.
void PageEvents::emit(const std::string &event, const nlohmann::json &payload) {
  if (!committed_) {
    waiting_.emplace_back(event, payload);
    return;
  }
  // JSON text is a JavaScript expression; replace invalid UTF-8 rather than fail.
  const auto dump = [](const nlohmann::json &value) {
    return value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
  };
  // The guard before the call makes the script do nothing in a document without the dispatcher. An
  // event "e" with payload {"n":1} ends in .emit("e", {"n":1}).
  run_script(dispatcher() + " && " + dispatcher() + ".emit(" + dump(event) + ", " + dump(payload) + ");");
}

// No completion callback is given, so the script's result and any error it throws are ignored.
void PageEvents::run_script(const std::string &script) {
  webkit_web_view_evaluate_javascript(view_, script.c_str(), static_cast<gssize>(script.size()), nullptr, nullptr,
                                      nullptr, nullptr, nullptr);
}

// Without a committed document done runs before this method returns; otherwise it runs later on
// the main loop, once the script has been evaluated.
void PageEvents::request_close(std::function<void(bool)> done) {
  if (!committed_) {
    done(false);
    return;
  }
  // The double negation turns a missing dispatcher, which is undefined, into false, so the script
  // always yields a boolean.
  const std::string script = "!!(" + dispatcher() + " && " + dispatcher() + ".requestClose())";
  // The evaluation finishes after this method has returned, so the callback is moved to the heap;
  // the completion handler takes it over and frees it after the call.
  auto *pending = new std::function<void(bool)>(std::move(done));
  webkit_web_view_evaluate_javascript(
      view_, script.c_str(), -1, nullptr, nullptr, nullptr,
      [](GObject *source, GAsyncResult *result, gpointer data) {
        std::unique_ptr<std::function<void(bool)>> done(static_cast<std::function<void(bool)> *>(data));
        GError *error = nullptr;
        JSCValue *value = webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(source), result, &error);
        // A failed evaluation gives a null value and so counts as no hook started.
        bool started = value && jsc_value_to_boolean(value);
        if (value) g_object_unref(value);
        g_clear_error(&error);
        (*done)(started);
      },
      pending);
}

}  // namespace shell::gtk
