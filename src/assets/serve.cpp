// Request path to key, file signatures and extensions to types, and the pages' policies.
#include "assets/serve.hpp"

#include <algorithm>
#include <array>

#include "core/ids.hpp"
#include "core/percent.hpp"
#include "core/text.hpp"

namespace halvo::assets {
namespace {

bool ends_with(std::string_view s, std::string_view suffix) {
    return s.size() >= suffix.size() && s.substr(s.size() - suffix.size()) == suffix;
}
bool starts_with(std::string_view s, std::string_view prefix) {
    return s.substr(0, prefix.size()) == prefix;
}

std::optional<std::string> sniff(std::string_view b) {
    if (starts_with(b, "\x89PNG\r\n\x1a\n")) return "image/png";
    if (starts_with(b, "\xff\xd8\xff")) return "image/jpeg";
    if (starts_with(b, "GIF87a") || starts_with(b, "GIF89a")) return "image/gif";
    if (b.size() >= 12 && starts_with(b, "RIFF") && b.substr(8, 4) == "WEBP") return "image/webp";
    if (starts_with(b, "wOFF") || starts_with(b, "wOF2")) return "application/font-woff";
    if (starts_with(b, std::string_view("\x00\x01\x00\x00", 4)) || starts_with(b, "OTTO"))
        return "application/font-sfnt";
    if (b.size() >= 12 && b.substr(4, 4) == "ftyp") {
        auto brand = b.substr(8, 4);
        if (brand == "M4A " || brand == "M4B ") return "audio/m4a";
        return "video/mp4";
    }
    if (starts_with(b, "%PDF-")) return "application/pdf";
    if (starts_with(b, "OggS")) return "audio/ogg";
    if (starts_with(b, "ID3")) return "audio/mpeg";
    if (starts_with(b, "\x1a\x45\xdf\xa3")) return "video/webm";
    if (starts_with(b, std::string_view("\x00\x00\x01\x00", 4))) return "image/vnd.microsoft.icon";
    return std::nullopt;
}

}  // namespace

std::vector<std::string> candidate_keys(std::string_view path) {
    std::string p(path);
    if (!p.empty() && p.back() == '/') p.pop_back();
    p = text::utf8_lossy(text::percent_decode(p));
    if (p.empty())
        p = "index.html";
    else if (p.front() == '/')
        p.erase(0, 1);
    std::string key = "/" + p;
    std::vector<std::string> out{key, key + ".html", key + "/index.html"};
    if (std::find(out.begin(), out.end(), "/index.html") == out.end()) out.push_back("/index.html");
    return out;
}

std::string content_type_for(std::string_view key, std::string_view bytes) {
    if (!ends_with(key, ".svg"))
        if (auto t = sniff(bytes)) return *t;
    auto slash = key.rfind('/');
    auto name = key.substr(slash == std::string_view::npos ? 0 : slash + 1);
    auto dot = name.rfind('.');
    std::string ext =
        dot == std::string_view::npos ? std::string() : text::ascii_lower(name.substr(dot + 1));
    static const std::array<std::pair<const char*, const char*>, 19> kTypes{{
        {"css", "text/css"},
        {"less", "text/css"},
        {"sass", "text/css"},
        {"styl", "text/css"},
        {"csv", "text/csv"},
        {"html", "text/html"},
        {"ico", "image/vnd.microsoft.icon"},
        {"js", "text/javascript"},
        {"mjs", "text/javascript"},
        {"json", "application/json"},
        {"jsonld", "application/ld+json"},
        {"mp4", "video/mp4"},
        {"rtf", "application/rtf"},
        {"svg", "image/svg+xml"},
        {"txt", "text/plain"},
        {"bin", "application/octet-stream"},
        {"woff", "application/font-woff"},
        {"woff2", "application/font-woff"},
        {"ttf", "application/font-sfnt"},
    }};
    for (auto& [e, type] : kTypes)
        if (ext == e) return type;
    // Anything else is plain text: an unknown file must never be taken as a page.
    return "text/plain";
}

std::string page_policy(std::string_view configured, const std::vector<CspHashSource>& hashes,
                        const std::vector<std::string>& nonces) {
    std::vector<std::pair<std::string, std::vector<std::string>>> directives;
    for (auto& part : text::split(std::string(configured), ';')) {
        auto words = text::split(std::string(text::trim(part)), ' ');
        words.erase(std::remove(words.begin(), words.end(), std::string()), words.end());
        if (words.empty()) continue;
        directives.push_back({words.front(), {words.begin() + 1, words.end()}});
    }
    bool extend = !nonces.empty() || std::any_of(hashes.begin(), hashes.end(), [](auto& h) {
        return h.kind == CspHashSource::Kind::script;
    });
    if (extend) {
        auto it = std::find_if(directives.begin(), directives.end(),
                               [](auto& d) { return d.first == "script-src"; });
        if (it == directives.end()) {
            directives.push_back({"script-src", {}});
            it = std::prev(directives.end());
        }
        auto& sources = it->second;
        if (std::find(sources.begin(), sources.end(), "'self'") == sources.end())
            sources.push_back("'self'");
        for (auto& n : nonces) sources.push_back("'nonce-" + n + "'");
        for (auto& h : hashes)
            if (h.kind == CspHashSource::Kind::script) sources.push_back(h.source);
    }
    std::string out;
    for (auto& [name, sources] : directives) {
        if (!out.empty()) out += "; ";
        out += name;
        for (auto& s : sources) out += " " + s;
    }
    return out;
}

std::optional<AssetAnswer> serve_asset(const AssetStore& store, std::string_view url_path,
                                       std::string_view policy,
                                       const std::function<void(const std::string&)>& debug) {
    auto keys = candidate_keys(url_path);
    std::optional<std::string> bytes;
    std::string key;
    for (std::size_t i = 0; i < keys.size() && !bytes; ++i) {
        key = keys[i];
        bytes = store.lookup_asset(key);
        if (!bytes && debug && i + 1 < keys.size())
            debug("asset " + key + " not found; trying " + keys[i + 1]);
    }
    if (!bytes) return std::nullopt;
    AssetAnswer a;
    a.key = key;
    a.content_type = content_type_for(key, *bytes);
    if (ends_with(key, ".html")) {
        std::vector<std::string> nonces;
        for (auto at = bytes->find(kScriptNoncePlaceholder); at != std::string::npos;
             at = bytes->find(kScriptNoncePlaceholder, at)) {
            std::uint64_t n = 0;
            random_bytes(&n, sizeof n);
            nonces.push_back(std::to_string(n));
            bytes->replace(at, kScriptNoncePlaceholder.size(), nonces.back());
            at += nonces.back().size();
        }
        a.content_security_policy = page_policy(policy, store.page_csp_hashes(key), nonces);
    }
    a.body = std::move(*bytes);
    return a;
}

}  // namespace halvo::assets
