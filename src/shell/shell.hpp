// The desktop shell's interface: windows by label, events to pages, custom URL schemes, the page-load
// hook, the navigation hook, named-command invocation, run events, the application context it carries
// and the application handle. Two implementations: headless (tests, servers) and GTK + WebKitGTK.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

// Callers of the handle catch the errors it throws; <mutex> and the error header came with the
// shell's former state registry, and code across the modules still leans on them through here.
#include <mutex>

#include "core/error.hpp"

namespace halvo::context {
class AppContext;  // defined by the context module, above the shell; the shell only carries it
}

namespace halvo::shell {

class AppHandle;

struct SchemeRequest {
    std::string method = "GET";
    std::string url;                            // full URL, e.g. "halvo-file://localhost/<id>/a.md"
    std::map<std::string, std::string> headers;  // names lower-cased
    std::string body;
    std::string webview_label;
};

struct SchemeResponse {
    int status = 200;
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;
};

// Scheme handlers answer exactly once, from any thread; they never fail (a refusal is a status).
using SchemeResponder = std::function<void(SchemeResponse)>;
using SchemeHandler = std::function<void(const AppHandle&, SchemeRequest, SchemeResponder)>;

// A named-command call from a page: the command name, its JSON argument text, and its origin.
struct InvokeRequest {
    std::string command;
    std::string payload;  // JSON text of the argument object (or raw bytes for byte commands)
    bool raw_payload = false;
    std::map<std::string, std::string> headers;
    std::string window_label;
};

// Answers a call exactly once: ok with a JSON text, or err with an error text.
class InvokeResponder {
public:
    using Fn = std::function<void(bool ok, std::string body)>;
    explicit InvokeResponder(Fn fn) : fn_(std::make_shared<Fn>(std::move(fn))) {}
    void resolve(std::string json) const { (*fn_)(true, std::move(json)); }
    void reject(std::string text) const { (*fn_)(false, std::move(text)); }

private:
    std::shared_ptr<Fn> fn_;
};

using InvokeHandler = std::function<void(const AppHandle&, InvokeRequest, InvokeResponder)>;

struct WindowConfig {
    std::string label;
    std::string title = "Kaddis";
    std::string url = "index.html";  // relative to the application's asset origin, or absolute
    int width = 1200;
    int height = 800;
    bool visible = true;
    bool decorations = true;
    bool always_on_top = false;
    bool skip_taskbar = false;
};

enum class PageLoadStage { started, finished };

// Run events of the event loop.
enum class RunEventKind { ready, exit_requested, exit, window_destroyed, window_close_requested };
struct RunEvent {
    RunEventKind kind;
    std::string window_label;  // window events
    int exit_code = 0;         // exit_requested, exit
};

using RunEventHandler = std::function<void(const AppHandle&, const RunEvent&)>;
using PageLoadHook = std::function<void(const AppHandle&, const std::string& label, PageLoadStage)>;
// True lets the navigation go on.
using NavigationHook = std::function<bool(const std::string& label, const std::string& url)>;
using SetupFn = std::function<void(const AppHandle&)>;

// The backend: event loop and real (or simulated) windows.
class Backend;

// The shared core of a running application; AppHandle is a cheap copyable reference to it.
class AppCore;

class AppHandle {
public:
    AppHandle() = default;
    explicit AppHandle(std::shared_ptr<AppCore> core) : core_(std::move(core)) {}

    // Sends an event to every window's page (or one window's). Never blocks on the main loop.
    void emit(const std::string& event, const std::string& payload_json) const;
    void emit_to(const std::string& label, const std::string& event, const std::string& payload_json) const;
    // Observers of emitted events (tests and in-process front ends).
    void listen(std::function<void(const std::string& label, const std::string& event, const std::string& payload)> fn) const;

    std::vector<std::string> window_labels() const;
    bool has_window(const std::string& label) const;
    // Creates a window on the main loop (asynchronously when called elsewhere).
    void create_window(const WindowConfig& config) const;
    void close_window(const std::string& label) const;
    void show_window(const std::string& label) const;
    void hide_window(const std::string& label) const;

    // Asks the event loop to end with this code (reported as exit_requested, then exit).
    void request_exit(int code) const;
    // Runs fn on the main (event-loop) thread.
    void run_on_main(std::function<void()> fn) const;

    // The application context this application was built with (Builder::context); nullptr for none.
    context::AppContext* context() const;

    // Calls a named command as a page would (used by tests and the in-process front end).
    void invoke(InvokeRequest req, InvokeResponder responder) const;
    // Fetches a URL through the registered schemes as a page would.
    void fetch(SchemeRequest req, SchemeResponder responder) const;

    bool headless() const;
    bool valid() const { return core_ != nullptr; }
    AppCore& core() const { return *core_; }

private:
    std::shared_ptr<AppCore> core_;
};

// The process-wide handle, set once by the setup step; empty until then.
void set_global_app_handle(const AppHandle& h);
std::optional<AppHandle> global_app_handle();

struct Plugin {
    std::string name;
};

// One embedded front-end file, served at the application's own origin (kAppOrigin).
struct Asset {
    std::string mime;
    std::string bytes;
};
using AssetResolver = std::function<std::optional<Asset>(const std::string& path)>;
inline constexpr const char* kAppScheme = "halvo-app";
inline constexpr const char* kAppOrigin = "halvo-app://localhost";

class Builder {
public:
    Builder& plugin(Plugin p);
    Builder& register_scheme(const std::string& scheme, SchemeHandler handler);
    Builder& on_page_load(PageLoadHook hook);
    Builder& on_navigation(NavigationHook hook);
    Builder& setup(SetupFn fn);
    Builder& invoke_handler(InvokeHandler handler);
    // Windows the configuration declares; created before the setup step runs.
    Builder& window(WindowConfig config);
    // The front end's files, served at kAppOrigin.
    Builder& assets(AssetResolver resolver);
    // The application context that commands, URL schemes and tasks reach the services through.
    Builder& context(std::shared_ptr<context::AppContext> ctx);

    const std::vector<Plugin>& plugins() const { return plugins_; }

    // Builds the application on a backend: creates the declared windows and runs the setup step.
    // Throws halvo::Error when a window or the setup step fails.
    AppHandle build(std::unique_ptr<Backend> backend);

private:
    friend class AppCore;
    std::vector<Plugin> plugins_;
    std::map<std::string, SchemeHandler> schemes_;
    PageLoadHook page_load_;
    NavigationHook navigation_;
    SetupFn setup_;
    InvokeHandler invoke_;
    std::vector<WindowConfig> windows_;
    AssetResolver assets_;
    std::shared_ptr<context::AppContext> context_;
};

// Runs the event loop until the exit event has been handled; returns the exit code.
int run(const AppHandle& app, RunEventHandler on_event);

}  // namespace halvo::shell
