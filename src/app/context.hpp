// The application context the shell is built from: the configuration (identity, the main window,
// the page policies, the facilities' settings), the package information, the resolved command
// access of the windows, and the embedded asset store. Built once at start-up; constant afterwards.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "assets/asset_store.hpp"
#include "shell/shell.hpp"
#include "webcontext/capability.hpp"
#include "webcontext/config.hpp"

namespace halvo::app {

// The shell's way to the store: setup (nothing to do), lookup, iteration and a page's hashes.
class AssetStoreInterface {
  public:
    virtual ~AssetStoreInterface() = default;
    virtual void setup() {}
    virtual std::optional<std::string> lookup_asset(std::string_view key) const = 0;
    virtual std::vector<std::pair<std::string_view, std::string_view>> iterate_assets() const = 0;
    virtual std::vector<assets::CspHashSource> page_csp_hashes(std::string_view key) const = 0;
    virtual const assets::AssetStore& store() const = 0;
};

struct Context {
    webcontext::AppConfig config;
    webcontext::PackageInfo package;
    webcontext::CommandAccess access;
    std::shared_ptr<const AssetStoreInterface> assets;
    std::vector<shell::WindowConfig> windows;
    // The policy every HTML page is served with (the production one: no development builds here).
    std::string content_security_policy;
};

Context build_app_context(const assets::AssetStore& store);

// The answer for a path of the application's origin (query and fragment already removed), from the
// context's store and policy; nothing when not even the main page is there ("asset not found").
std::optional<shell::SchemeResponse> serve_app_path(const Context& context, const std::string& path);
// The handler of the application's own scheme built on serve_app_path.
shell::SchemeHandler app_scheme_handler(const Context& context);
// Wraps the command handler: a call the window's capability does not admit is refused with the
// access table's text and never reaches the handler.
shell::InvokeHandler admitting(const Context& context, shell::InvokeHandler next);

}  // namespace halvo::app
