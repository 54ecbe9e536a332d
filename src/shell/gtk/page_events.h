// src/shell/gtk/page_events.h — host-to-page events. A document-start script gives the page a
// small dispatcher that keeps events until someone listens; the host calls it only once the
// page's document is committed (earlier calls would land in a throw-away document), and keeps
// what it sends before then.
#pragma once

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>
#include <webkit2/webkit2.h>

namespace shell::gtk {

class PageEvents {
 public:
  // Installs the dispatcher in every document of the view and follows its loads.
  void attach(WebKitWebView *view, WebKitUserContentManager *content);

  void emit(const std::string &event, const nlohmann::json &payload);

  // Asks the page's close hook to run. done(true) when it started (it destroys the window when
  // finished), done(false) when the page has none, is not loaded or did not answer.
  void request_close(std::function<void(bool)> done);

  bool page_alive() const { return committed_; }

 private:
  static void on_load_changed(WebKitWebView *view, WebKitLoadEvent event, PageEvents *self);
  static void on_web_process_terminated(WebKitWebView *view, WebKitWebProcessTerminationReason reason,
                                        PageEvents *self);
  void run_script(const std::string &script);

  WebKitWebView *view_ = nullptr;
  bool committed_ = false;
  std::vector<std::pair<std::string, nlohmann::json>> waiting_;
};

}  // namespace shell::gtk
