// Answers a request of the application's own origin from the asset store: path to key with the
// fallback chain to the main page, the Content-Type, and each HTML page's policy with its hashes.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "assets/asset_store.hpp"

namespace halvo::assets {

struct AssetAnswer {
    std::string key;           // the key that answered (after fallbacks)
    std::string content_type;  // as sent
    std::string body;
    std::optional<std::string> content_security_policy;  // HTML answers only
};

// The key candidates of a request path (no query or fragment), in the order they are tried.
std::vector<std::string> candidate_keys(std::string_view path);

// The type of a file: the bytes' signature first (never for ".svg"), then the extension. An
// unknown extension is "text/plain", so nothing becomes a page without a policy.
std::string content_type_for(std::string_view key, std::string_view bytes);

// The configured policy with the page's hash sources (and one nonce per placeholder) added to
// script-src; style-src is left exactly as configured.
std::string page_policy(std::string_view configured, const std::vector<CspHashSource>& hashes,
                        const std::vector<std::string>& nonces);

// Where pages ask for a fresh nonce: this text in a page is replaced by one.
inline constexpr std::string_view kScriptNoncePlaceholder = "__HALVO_SCRIPT_NONCE__";

// The answer for a request path, or nothing when neither the path nor "/index.html" is in the
// store ("asset not found"). `debug` hears each fallback.
std::optional<AssetAnswer> serve_asset(const AssetStore& store, std::string_view url_path,
                                       std::string_view policy,
                                       const std::function<void(const std::string&)>& debug = {});

}  // namespace halvo::assets
