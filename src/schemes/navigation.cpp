// The navigation guard's decision table and its refusal log.
#include "schemes/navigation.hpp"

#include <array>

#include "core/log.hpp"
#include "schemes/preview.hpp"
#include "schemes/url.hpp"

namespace halvo::schemes {
namespace {

const char* kPreviewHttpHost = "halvo-preview.localhost";

bool is_http(const std::string& s) {
    return s == "http" || s == "https";
}

NavigationRefusals& process_refusals() {
    static NavigationRefusals refusals;
    return refusals;
}

}  // namespace

bool navigation_allowed(std::string_view text, const ShellOrigins& origins) {
    auto url = parse_url(text);
    if (!url) return false;
    if (url->scheme == "about") return true;
    if (!url->host) return false;
    if (url->scheme == origins.asset_scheme && *url->host == "localhost" && !url->port) return true;
    if (url->scheme == kPreviewScheme && is_preview_token(*url->host) && !url->port) return true;
    if (is_http(url->scheme) && !url->port) {
        if (origins.http_asset_host && *url->host == *origins.http_asset_host) return true;
        if (origins.http_preview_origin && url->scheme == "http" && *url->host == kPreviewHttpHost)
            return true;
    }
    return false;
}

std::string navigation_summary(std::string_view text, const ShellOrigins& origins) {
    auto url = parse_url(text);
    if (!url) return "<unreadable URL>";
    if (!url->host) return url->scheme + ":";
    const auto& h = *url->host;
    bool own = h == "localhost" || h == "halvo-file.localhost" || h == kPreviewHttpHost ||
               (origins.http_asset_host && h == *origins.http_asset_host);
    return url->scheme + "://" + (own ? h : std::string("<host withheld>"));
}

void NavigationRefusals::log(const std::string& label, std::string_view url,
                             const ShellOrigins& origins) {
    auto summary = navigation_summary(url, origins);
    // Saturating increment: the counter stays at its maximum once there.
    std::uint32_t prev = count_.load();
    while (prev != UINT32_MAX && !count_.compare_exchange_weak(prev, prev + 1)) {
    }
    auto logger = log::get("halvo_lib::protocol");
    if (prev < kWarnCap) {
        logger->warn("navigation refused in webview {}: {}", label, summary);
        if (prev == kWarnCap - 1)
            logger->warn(
                "navigation refusals capped at {} for this process; further ones log at debug",
                kWarnCap);
    } else {
        logger->debug("navigation refused in webview {}: {}", label, summary);
    }
}

void log_navigation_refusal(const std::string& label, std::string_view url) {
    process_refusals().log(label, url);
}

shell::NavigationHook navigation_guard_hook(ShellOrigins origins) {
    return [origins = std::move(origins)](const std::string& label, const std::string& url) {
        if (navigation_allowed(url, origins)) return true;
        process_refusals().log(label, url, origins);
        return false;
    };
}

}  // namespace halvo::schemes
