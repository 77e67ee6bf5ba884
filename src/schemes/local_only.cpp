// The local-only reasons, the agent-data path test and content types by extension.
#include "schemes/local_only.hpp"

#include <map>

#include "core/text.hpp"

namespace halvo::schemes {

bool is_agent_data_path(std::string_view path) {
    auto pieces = text::split(path, '/');
    bool agents = false;
    for (auto& p : pieces) agents = agents || p == ".agents";
    if (!agents) return false;
    const auto& last = pieces.back();
    if (text::ends_with(last, ".md")) return false;
    if (pieces.size() >= 3 && pieces[pieces.size() - 3] == "apps" &&
        (last == "index.html" || last == "app.openui"))
        return false;
    return true;
}

std::optional<std::string> local_only_reason(std::string_view rel_path, std::uint64_t size) {
    bool markdown = text::ends_with(rel_path, ".md");
    if (size > (markdown ? kMarkdownLocalOnlyBytes : kFileLocalOnlyBytes)) return "oversize";
    auto slash = rel_path.rfind('/');
    auto name = slash == std::string_view::npos ? rel_path : rel_path.substr(slash + 1);
    if (name == ".env" || (name.size() > 4 && text::starts_with(name, ".env."))) return "secret";
    if (is_agent_data_path(rel_path)) return "agent-data";
    if (rel_path == "channels" || text::starts_with(rel_path, "channels/")) return "derived";
    return std::nullopt;
}

std::string content_type_for_path(std::string_view path) {
    static const std::map<std::string, std::string, std::less<>> types = {
        {"js", "text/javascript; charset=utf-8"},
        {"mjs", "text/javascript; charset=utf-8"},
        {"html", "text/html; charset=utf-8"},
        {"htm", "text/html; charset=utf-8"},
        {"css", "text/css; charset=utf-8"},
        {"json", "application/json; charset=utf-8"},
        {"map", "application/json; charset=utf-8"},
        {"xml", "application/xml; charset=utf-8"},
        {"txt", "text/plain; charset=utf-8"},
        {"svg", "image/svg+xml"},
        {"png", "image/png"},
        {"jpg", "image/jpeg"},
        {"jpeg", "image/jpeg"},
        {"gif", "image/gif"},
        {"webp", "image/webp"},
        {"avif", "image/avif"},
        {"ico", "image/x-icon"},
        {"woff", "font/woff"},
        {"woff2", "font/woff2"},
        {"ttf", "font/ttf"},
        {"otf", "font/otf"},
        {"mp4", "video/mp4"},
        {"webm", "video/webm"},
        {"mp3", "audio/mpeg"},
        {"wav", "audio/wav"},
        {"ogg", "audio/ogg"},
        {"pdf", "application/pdf"},
        {"wasm", "application/wasm"},
    };
    auto slash = path.rfind('/');
    auto name = slash == std::string_view::npos ? path : path.substr(slash + 1);
    auto dot = name.rfind('.');
    // A leading dot starts a hidden name, not an extension.
    if (dot == std::string_view::npos || dot == 0) return "application/octet-stream";
    auto ext = name.substr(dot + 1);
    if (!text::is_valid_utf8(ext)) return "application/octet-stream";
    auto it = types.find(text::to_lower(ext));
    return it == types.end() ? "application/octet-stream" : it->second;
}

}  // namespace halvo::schemes
