// The application configuration the shell starts from: identity, the main window, the two
// content-security policies, the asset protocol scope, development and packaging settings, and the
// settings of the deep-link and updater facilities. Built once; constant afterwards.
#pragma once

#include <map>
#include <string>
#include <vector>

namespace halvo::webcontext {

struct SemVer {
    int major = 0, minor = 0, patch = 0;
    bool operator==(const SemVer&) const = default;
};
// "MAJOR.MINOR.PATCH"; throws halvo::Error for anything else.
SemVer parse_semver(const std::string& text);

struct MainWindowConfig {
    std::string label = "main";
    std::string url = "index.html";
    std::string title = "Kaddis";
    double width = 1100.0;
    double height = 720.0;
    // Files dragged onto the window reach the page as HTML drag-and-drop events.
    bool drag_drop_enabled = false;
};

// Hosts the policies and the updater name; build settings in a release, test values elsewhere.
struct HostSettings {
    std::string cloud_origin;    // "https://host"
    std::string staging_origin;  // "https://host"
};
HostSettings built_in_hosts();

struct AppConfig {
    std::string product_name = "Kaddis";
    std::string version = "0.5.9";
    std::string identifier = "ai.halvo.desktop";
    std::string package_name = "halvo";
    std::string description = "Halvo \u2014 local-first desktop app";
    std::string authors;
    MainWindowConfig main_window;
    std::string csp;                       // the production policy
    std::string dev_csp;                   // the development policy (development builds only)
    std::vector<std::string> asset_scope;  // path patterns, "$HOME/..."
    std::string dev_url = "http://localhost:1420/";
    std::string frontend_dist = "../dist";
    std::vector<std::string> icons;
    // Facility name to its JSON settings text ("deep-link", "updater").
    std::map<std::string, std::string> plugins;
};

struct PackageInfo {
    std::string product_name;
    SemVer version;
    std::string authors;
    std::string description;
    std::string package_name;
};

// One policy text: directives in their fixed order, "; " between them. `development` adds the
// loopback sources to connect-src.
std::string content_security_policy(const HostSettings& hosts, bool development);

AppConfig build_config(const HostSettings& hosts = built_in_hosts());
PackageInfo package_info(const AppConfig& config);

// The four folder trees of the asset protocol (and, in another order, of the opener's scopes).
std::vector<std::string> asset_protocol_scope();

}  // namespace halvo::webcontext
