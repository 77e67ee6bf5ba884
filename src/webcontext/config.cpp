// The configuration's constant values and the two policy texts.
#include "webcontext/config.hpp"

#include <nlohmann/json.hpp>

#include "core/error.hpp"
#include "halvo/build_settings.hpp"

#ifndef HALVO_STAGING_CLOUD_URL
#define HALVO_STAGING_CLOUD_URL "https://api.staging.halvo.ai"
#endif
#ifndef HALVO_AUTHORS
#define HALVO_AUTHORS ""
#endif

namespace halvo::webcontext {
namespace {

std::string origin_of(const std::string& url) {
    auto scheme_end = url.find("://");
    if (scheme_end == std::string::npos) throw Error("not a URL: " + url);
    auto host_end = url.find('/', scheme_end + 3);
    return url.substr(0, host_end);
}

std::string with_scheme(const std::string& origin, const std::string& scheme) {
    return scheme + origin.substr(origin.find("://"));
}

}  // namespace

SemVer parse_semver(const std::string& text) {
    SemVer v;
    int* parts[] = {&v.major, &v.minor, &v.patch};
    std::size_t pos = 0;
    for (int i = 0; i < 3; ++i) {
        std::size_t end = text.find('.', pos);
        if ((i < 2) != (end != std::string::npos)) throw Error("not a semantic version: " + text);
        std::string part =
            text.substr(pos, end == std::string::npos ? std::string::npos : end - pos);
        if (part.empty() || part.size() > 9 ||
            part.find_first_not_of("0123456789") != std::string::npos ||
            (part.size() > 1 && part[0] == '0'))
            throw Error("not a semantic version: " + text);
        *parts[i] = std::stoi(part);
        pos = end + 1;
    }
    return v;
}

HostSettings built_in_hosts() {
    return {origin_of(build::kProductionCloudUrl), origin_of(HALVO_STAGING_CLOUD_URL)};
}

std::string content_security_policy(const HostSettings& hosts, bool development) {
    const std::string files =
        "asset: http://asset.localhost halvo-file: http://halvo-file.localhost";
    std::string connect = "'self' ipc: http://ipc.localhost " + files + " blob:";
    if (development) connect += " http://localhost:* ws://localhost:*";
    // The cloud and the staging cloud, each over HTTPS and WSS. The product-analytics origins are
    // left out on purpose: this build's analytics client sends nothing.
    connect += " " + hosts.cloud_origin + " " + with_scheme(hosts.cloud_origin, "wss") + " " +
               hosts.staging_origin + " " + with_scheme(hosts.staging_origin, "wss");
    const std::pair<const char*, std::string> directives[] = {
        {"default-src", "'self'"},
        {"script-src", "'self' blob:"},
        {"style-src", "'self' 'unsafe-inline'"},
        {"img-src", "'self' " + files + " data: blob: https: http:"},
        {"media-src", "'self' " + files + " data: blob:"},
        {"font-src", "'self' data:"},
        {"connect-src", connect},
        {"frame-src", "halvo-preview: http://halvo-preview.localhost"},
        {"worker-src", "'self'"},
        {"object-src", "'none'"},
        {"base-uri", "'self'"},
        {"form-action", "'none'"},
        {"frame-ancestors", "'none'"},
    };
    std::string out;
    for (auto& [name, sources] : directives) {
        if (!out.empty()) out += "; ";
        out += std::string(name) + " " + sources;
    }
    return out;
}

std::vector<std::string> asset_protocol_scope() {
    return {"$HOME/Halvo/**", "$HOME/Halvo-dev/**", "$HOME/Kaddis/**", "$HOME/Kaddis-dev/**"};
}

AppConfig build_config(const HostSettings& hosts) {
    AppConfig c;
    c.authors = HALVO_AUTHORS;
    c.csp = content_security_policy(hosts, false);
    c.dev_csp = content_security_policy(hosts, true);
    c.asset_scope = asset_protocol_scope();
    c.icons = {"icons/32x32.png", "icons/128x128.png", "icons/128x128@2x.png", "icons/icon.icns",
               "icons/icon.ico"};
    nlohmann::ordered_json deep_link = {{"desktop", {{"schemes", {"halvo"}}}}};
    nlohmann::ordered_json updater = {{"endpoints", {hosts.cloud_origin + "/releases/latest.json"}},
                                      {"pubkey", build::kUpdaterPubkey}};
    c.plugins["deep-link"] = deep_link.dump();
    c.plugins["updater"] = updater.dump();
    return c;
}

PackageInfo package_info(const AppConfig& config) {
    return {config.product_name, parse_semver(config.version), config.authors, config.description,
            config.package_name};
}

}  // namespace halvo::webcontext
