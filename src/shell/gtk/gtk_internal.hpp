// Pieces the GTK + WebKitGTK shell shares between its files: the window record, the process-wide
// web context with its URI schemes, and the page bridge (isolated script world and relay scripts).
#pragma once

#include <webkit2/webkit2.h>

#include <functional>
#include <string>
#include <vector>

#include "shell/backend.hpp"

namespace halvo::shell::gtk {

// One window: its label, widgets and the per-window invocation key its bridge script holds.
struct WindowView {
    AppCore* core = nullptr;
    std::string label;
    GtkWidget* window = nullptr;
    WebKitWebView* view = nullptr;
    WebKitUserContentManager* content = nullptr;
    std::string key;
};

// The data key under which a web view carries its WindowView (cleared before the record dies).
inline constexpr const char* kViewData = "halvo-window-view";

// Runs fn on the GTK main thread soon, whatever thread calls; exceptions are logged, never thrown.
void post_to_main(std::function<void()> fn);

// The one web context of the process (web processes and URI schemes are shared by every window).
WebKitWebContext* shared_web_context();
// Registers the schemes not registered yet; requests are routed to the core of the asking view.
void ensure_schemes(const std::vector<std::string>& schemes);

// The bridge: relay scripts, the message handler and the invocation key of a new window.
void install_bridge(WindowView& w);
// Hands an event to the page's listeners (only an application page has any).
void deliver_to_page(WindowView& w, const std::string& event, const std::string& payload);

// The URL a window config loads: absolute URLs as they stand, others below the app origin.
std::string window_url(const std::string& url);

}  // namespace halvo::shell::gtk
