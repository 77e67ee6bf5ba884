// What a shell implementation provides (event loop and windows) and the shared core it reports to.
#pragma once

#include <atomic>
#include <mutex>
#include <set>

#include "shell/shell.hpp"

namespace halvo::shell {

class Backend {
public:
    virtual ~Backend() = default;
    virtual void attach(AppCore& core) = 0;
    // Called on the main thread.
    virtual void create_window(const WindowConfig& config) = 0;
    virtual void close_window(const std::string& label) = 0;
    virtual void show_window(const std::string& label) = 0;
    // Hides the window without closing it; nothing for an unknown label.
    virtual void hide_window(const std::string& label) = 0;
    // Delivers an event to a page; called on the main thread.
    virtual void deliver_event(const std::string& label, const std::string& event, const std::string& payload) = 0;
    // Runs fn on the main thread soon; callable from any thread.
    virtual void post(std::function<void()> fn) = 0;
    // Runs the loop until quit(); called once, on the main thread.
    virtual void run_loop() = 0;
    virtual void quit_loop() = 0;
    virtual bool headless() const = 0;
};

class AppCore : public std::enable_shared_from_this<AppCore> {
public:
    AppCore(Builder builder, std::unique_ptr<Backend> backend);

    AppHandle handle() { return AppHandle(shared_from_this()); }
    Backend& backend() { return *backend_; }
    context::AppContext* context() const { return builder_.context_.get(); }

    // Reports from the backend (main thread).
    void window_created(const std::string& label);
    void window_destroyed(const std::string& label);
    void page_load(const std::string& label, PageLoadStage stage);
    bool navigation_allowed(const std::string& label, const std::string& url);
    // Serves a scheme request (the app origin or a registered scheme); 404 for unknown schemes.
    void serve(SchemeRequest req, SchemeResponder respond);
    bool has_scheme(const std::string& scheme) const;
    std::vector<std::string> schemes() const;
    void invoke(InvokeRequest req, InvokeResponder responder);

    void emit(const std::optional<std::string>& label, const std::string& event, const std::string& payload);
    void add_listener(std::function<void(const std::string&, const std::string&, const std::string&)> fn);

    std::vector<std::string> window_labels() const;
    bool has_window(const std::string& label) const;
    const std::vector<WindowConfig>& declared_windows() const { return builder_.windows_; }
    std::optional<WindowConfig> window_config(const std::string& label) const;

    void request_exit(int code);
    int run(RunEventHandler on_event);
    void dispatch(const RunEvent& ev);
    void run_setup();

private:
    Builder builder_;
    std::unique_ptr<Backend> backend_;
    mutable std::mutex mu_;
    std::set<std::string> windows_;
    std::map<std::string, WindowConfig> configs_;
    std::vector<std::function<void(const std::string&, const std::string&, const std::string&)>> listeners_;
    RunEventHandler on_event_;
    std::atomic<bool> exiting_{false};
    int exit_code_ = 0;
};

// Backends.
std::unique_ptr<Backend> make_headless_backend();
// The GTK backend when it was built and a display is present; nothing otherwise.
std::unique_ptr<Backend> make_gtk_backend_if_available();

// With a display, native message boxes (platform::show_dialog) are shown by the desktop toolkit
// when asked on the calling (main) thread; elsewhere, or without a display, nothing changes.
void install_desktop_dialogs();

}  // namespace halvo::shell
