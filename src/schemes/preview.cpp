// Preview tokens, the preview_token command and the halvo-preview handler.
#include "schemes/preview.hpp"

#include "context/app_context.hpp"
#include "core/error.hpp"
#include "core/text.hpp"
#include "schemes/file_scheme.hpp"
#include "schemes/url.hpp"

namespace halvo::schemes {

std::string PreviewTokens::issue(const Uuid& project, const std::optional<std::string>& scope) {
    auto now = clock_->monotonic();
    std::lock_guard lk(mu_);
    std::erase_if(map_, [&](const auto& kv) { return now - kv.second.last_use >= kLife; });
    for (auto& [token, entry] : map_) {
        if (entry.project == project && entry.scope == scope) {
            entry.last_use = now;
            return token;
        }
    }
    while (map_.size() > kCapacity - 1) {
        auto oldest = map_.begin();
        for (auto it = map_.begin(); it != map_.end(); ++it)
            if (it->second.last_use < oldest->second.last_use) oldest = it;
        map_.erase(oldest);
    }
    std::string token;
    do {
        unsigned char bytes[20];
        random_bytes(bytes, sizeof bytes);
        token = text::hex_lower(bytes, sizeof bytes);
    } while (map_.count(token));
    map_.emplace(token, PreviewEntry{project, scope, now});
    return token;
}

std::optional<PreviewEntry> PreviewTokens::resolve(const std::string& token, Clock::MonoTime now) {
    std::lock_guard lk(mu_);
    auto it = map_.find(token);
    if (it == map_.end()) return std::nullopt;
    if (now - it->second.last_use < kLife) {
        it->second.last_use = now;
        return it->second;
    }
    map_.erase(it);
    return std::nullopt;
}

std::size_t PreviewTokens::size() const {
    std::lock_guard lk(mu_);
    return map_.size();
}

bool is_preview_token(std::string_view text) {
    if (text.size() != 40) return false;
    for (char c : text)
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
    return true;
}

std::string preview_scope(std::string_view rel_path) {
    auto slash = rel_path.find('/');
    return slash == std::string_view::npos ? std::string() : std::string(rel_path.substr(0, slash));
}

std::optional<PreviewUrl> parse_preview_url(std::string_view uri) {
    auto url = parse_url(uri);
    if (!url) return std::nullopt;
    std::string_view path = url->path.empty() ? std::string_view("/") : std::string_view(url->path);
    std::string_view candidate, rest;
    if (url->host && *url->host != "localhost") {
        candidate = *url->host;
        rest = path;
    } else {
        while (!path.empty() && path.front() == '/') path.remove_prefix(1);
        auto slash = path.find('/');
        candidate = path.substr(0, slash);
        rest = slash == std::string_view::npos ? std::string_view() : path.substr(slash + 1);
    }
    if (!is_preview_token(candidate)) return std::nullopt;
    auto segments = decode_path_segments(rest);
    if (!segments) return std::nullopt;
    return PreviewUrl{std::string(candidate), std::move(*segments)};
}

std::string preview_token(SpaceDirectory& spaces, PreviewTokens& tokens, const Uuid& project_id,
                          const std::optional<std::string>& rel_path) {
    spaces.project_root(project_id);
    if (spaces.access_lost(project_id))
        throw Error("this Space is no longer accessible from this device");
    std::optional<std::string> scope;
    if (rel_path) scope = preview_scope(*rel_path);
    return tokens.issue(project_id, scope);
}

void preview_scheme_handler(const shell::AppHandle& app, shell::SchemeRequest request,
                            shell::SchemeResponder respond) {
    shell::SchemeResponse response;
    try {
        auto parsed = parse_preview_url(request.url);
        auto* ctx = context::of(app);
        auto tokens = parsed && ctx ? ctx->preview_tokens.get() : nullptr;
        auto entry = tokens ? tokens->resolve(parsed->token) : std::nullopt;
        response = entry ? serve_local_file(app, request, entry->project, parsed->segments,
                                            entry->scope, true)
                         : empty_response(404);
    } catch (...) {
        response = empty_response(500);
    }
    respond(std::move(response));
}

}  // namespace halvo::schemes
