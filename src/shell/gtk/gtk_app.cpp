// src/shell/gtk/gtk_app.cpp — start-up, the event loop and the window of the GTK backend.
#include "shell/gtk/gtk_app.h"

#include <cstdlib>

#include "shell/backend.h"
#include "shell/gtk/appearance.h"
#include "shell/gtk/automation.h"
#include "shell/gtk/book_reads.h"
#include "shell/gtk/packaged_scheme.h"
#include "shell/packaged_files.h"

namespace shell {

// Carries the application from creation to exit around one GTK main loop. start() prepares the web
// context and its two schemes and has to come before run(), which queues on_ready and enters the
// loop; the window, the setup hook and the Ready event then follow in that order. Events and read
// grants pass through post() to the default main context, where the window is used. When the
// window is destroyed the loop quits, and run() reports Exit.
std::unique_ptr<App> make_backend_app(Config config, std::unique_ptr<host::StateRegistry> state, SetupHook setup,
                                      CommandHandler commands) {
  return std::make_unique<gtk::GtkApp>(std::move(config), std::move(state), std::move(setup), std::move(commands));
}

}  // namespace shell

namespace shell::gtk {
namespace {

// The browser name WebKitWebDriver sessions ask for.
constexpr const char *kAutomationBrowserName = "chaekpyeolchim";

}  // namespace

GtkApp::GtkApp(Config config, std::unique_ptr<host::StateRegistry> state, SetupHook setup, CommandHandler commands)
    : App(std::move(config), std::move(state), std::move(setup), std::move(commands)) {}

// The window goes first, while the context its view was built on still exists. The bridge follows
// and waits for its workers, which may still use the app. context_ is null if start() failed
// early.
GtkApp::~GtkApp() {
  window_.reset();
  bridge_.reset();
  if (context_) g_object_unref(context_);
}

void GtkApp::start() {
  automation_ = automation_requested();
  // Set before GTK initializes, because GDK takes the window class from the program name at that
  // point.
  g_set_prgname(config_.identifier.c_str());
  g_set_application_name(config_.product_name.c_str());
  // GTK must not take options from the command line: every argument is a file to open.
  if (!gtk_init_check(nullptr, nullptr)) {
    const char *display = std::getenv("DISPLAY");
    throw StartupError(std::string("cannot open the display (DISPLAY=") + (display ? display : "") + ")");
  }
#ifndef CHAEKPYEOLCHIM_DEV_SERVER_URL
  if (!find_packaged_file("/index.html")) throw StartupError("the packaged UI has no /index.html");
#endif

  // Nothing of the page is kept on disk: the library lives in the host's own files.
  context_ = webkit_web_context_new_ephemeral();
  load_book_read_extension(context_, automation_);
  webkit_web_context_set_cache_model(context_, WEBKIT_CACHE_MODEL_DOCUMENT_VIEWER);
  WebKitSecurityManager *security = webkit_web_context_get_security_manager(context_);
  for (const char *scheme : {"app", "ipc"}) {
    webkit_security_manager_register_uri_scheme_as_secure(security, scheme);
    webkit_security_manager_register_uri_scheme_as_cors_enabled(security, scheme);
  }
  webkit_web_context_register_uri_scheme(
      context_, "app",
      [](WebKitURISchemeRequest *request, gpointer data) {
        serve_packaged_file(request, static_cast<GtkApp *>(data)->config().content_security_policy);
      },
      this, nullptr);
  // Created before the registration below, which stores the bare pointer.
  bridge_ = std::make_unique<IpcBridge>(*this);
  webkit_web_context_register_uri_scheme(
      context_, "ipc",
      [](WebKitURISchemeRequest *request, gpointer data) { static_cast<IpcBridge *>(data)->handle(request); },
      bridge_.get(), nullptr);
  if (automation_) {
    // The driver may ask for the session's view before the ready event has run.
    accept_automation(context_, kAutomationBrowserName, config_.version, [this]() -> WebKitWebView * {
      open_main_window();
      return window_->alive() ? window_->view() : nullptr;
    });
  }
  follow_system_appearance();
}

int GtkApp::run(RunEventHandler on_run_event) {
  on_run_event_ = std::move(on_run_event);
  // Queued rather than called, so that a window closed during setup finds a running loop to quit.
  g_idle_add(
      [](gpointer data) {
        static_cast<GtkApp *>(data)->on_ready();
        return G_SOURCE_REMOVE;
      },
      this);
  gtk_main();
  if (on_run_event_) on_run_event_(*this, {RunEvent::Kind::Exit, {}});
  return EXIT_SUCCESS;
}

void GtkApp::open_main_window() {
  // Both the automation callback and on_ready come here, and whichever is first creates the
  // window. The pointer stays set after the window is destroyed, so a closed window is not opened
  // again.
  if (window_) return;
  window_ = std::make_unique<MainWindow>(config_, context_, events_, automation_, [this] { on_window_destroyed(); });
}

void GtkApp::on_ready() {
  open_main_window();
  if (setup_) setup_(*this);
  if (on_run_event_) on_run_event_(*this, {RunEvent::Kind::Ready, {}});
}

void GtkApp::on_window_destroyed() {
  // The one window is gone: the application ends.
  gtk_main_quit();
}

void GtkApp::post(std::function<void()> work) {
  // Called on the thread that owns the main context, this runs the work before returning; from a
  // worker during the loop it queues it. The last callback frees the heap copy in both cases.
  g_main_context_invoke_full(
      nullptr, G_PRIORITY_DEFAULT,
      [](gpointer data) {
        (*static_cast<std::function<void()> *>(data))();
        return G_SOURCE_REMOVE;
      },
      new std::function<void()>(std::move(work)),
      [](gpointer data) { delete static_cast<std::function<void()> *>(data); });
}

void GtkApp::emit(std::string event, nlohmann::json payload) {
  post([this, event = std::move(event), payload = std::move(payload)] { events_.emit(event, payload); });
}

void GtkApp::grant_book_reads(std::string path) {
  post([this, path = std::move(path)] {
    // Tested when the work runs, since the window may close after the post. The gtk:: prefix is
    // needed because the member of the same name hides the free function.
    if (window_ && window_->alive()) gtk::grant_book_reads(window_->view(), path);
  });
}

Window *GtkApp::window(std::string_view label) {
  // The whole && chain is the condition: a wrong label, no window yet or a destroyed one all give
  // null.
  return label == config_.window.label && window_ && window_->alive() ? window_.get() : nullptr;
}

}  // namespace shell::gtk
