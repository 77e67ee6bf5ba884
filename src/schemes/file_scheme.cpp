// Serving Space files through halvo-file (and, in preview mode, through halvo-preview): the path
// rules, the local-only rules, content types and the security headers.
#include "schemes/file_scheme.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "context/app_context.hpp"
#include "core/best_effort.hpp"
#include "core/text.hpp"
#include "platform/fs.hpp"
#include "schemes/link_reporter.hpp"
#include "schemes/local_only.hpp"

namespace halvo::schemes {
namespace {

namespace fs = std::filesystem;
using shell::SchemeResponse;

bool has_desk_prefix(const std::vector<std::string>& s) {
    return s.size() >= 4 && s[0] == ".agents" && s[1] == "orb" && s[2] == "apps";
}

SchemeResponse serve_runtime(const std::shared_ptr<HtmlAppBridge>& bridge,
                             const std::vector<std::string>& after) {
    if (!bridge) return empty_response(404);
    return bridge->runtime_file(after);
}

// The `_kaddis` branch: the embedded runtime's files and, from a preview inside its scope, the
// bridge.
SchemeResponse serve_reserved(const std::shared_ptr<SchemeServices>& services,
                              const shell::SchemeRequest& request, const Uuid& project,
                              const std::vector<std::string>& segments, std::size_t at,
                              const std::optional<std::string>& scope, bool preview) {
    auto bridge = services ? services->bridge : nullptr;
    if (at + 1 >= segments.size()) return empty_response(404);
    if (segments[at + 1] != "api")
        return serve_runtime(
            bridge,
            std::vector<std::string>(segments.begin() + static_cast<long>(at) + 1, segments.end()));
    if (!preview || !scope || at == 0 || segments[0] != *scope || !bridge)
        return empty_response(404);
    BridgeCall call;
    call.project = project;
    call.segments = segments;
    call.kaddis_index = at;
    call.api_segments.assign(segments.begin() + static_cast<long>(at) + 2, segments.end());
    call.request = &request;
    return bridge->handle_bridge_request(call);
}

bool is_unsafe_segment(const std::string& s) {
    // A NUL would cut the path short where the system reads it.
    return s == "." || s == ".." ||
           s.find_first_of(std::string_view("/\\\0", 3)) != std::string::npos;
}

// Reads the whole regular file; nothing for a folder, a device or a read error.
std::optional<std::string> read_all(int fd, const struct stat& st) {
    if (!S_ISREG(st.st_mode)) return std::nullopt;
    std::string out;
    out.reserve(static_cast<std::size_t>(st.st_size));
    char buf[65536];
    for (;;) {
        auto n = ::read(fd, buf, sizeof buf);
        if (n == 0) return out;
        if (n < 0) {
            if (errno == EINTR) continue;
            return std::nullopt;
        }
        out.append(buf, static_cast<std::size_t>(n));
    }
}

}  // namespace

std::optional<FileUrl> parse_file_url(std::string_view path) {
    while (!path.empty() && path.front() == '/') path.remove_prefix(1);
    auto slash = path.find('/');
    auto id = Uuid::parse(path.substr(0, slash));
    if (!id) return std::nullopt;
    auto segments = decode_path_segments(slash == std::string_view::npos ? std::string_view()
                                                                         : path.substr(slash));
    if (!segments) return std::nullopt;
    return FileUrl{*id, std::move(*segments)};
}

bool segments_allowed(const std::vector<std::string>& segments, bool allow_desk_apps) {
    std::size_t from = allow_desk_apps && has_desk_prefix(segments) ? 3 : 0;
    if (segments.size() <= from) return false;
    for (std::size_t i = from; i < segments.size(); ++i)
        if (!segments[i].empty() && segments[i].front() == '.') return false;
    return segments[from] != "channels";
}

std::optional<ResolvedPath> resolve_served_path(const std::string& space_folder,
                                                const std::vector<std::string>& segments,
                                                bool allow_desk_apps) {
    if (!segments_allowed(segments, allow_desk_apps)) return std::nullopt;
    std::error_code ec;
    auto root = fs::canonical(fs::path(space_folder), ec);
    if (ec || space_folder.empty()) return std::nullopt;
    if (segments.empty() || std::any_of(segments.begin(), segments.end(), is_unsafe_segment))
        return std::nullopt;
    fs::path joined = root;
    for (auto& s : segments) joined /= s;
    auto file = fs::canonical(joined, ec);
    if (ec) return std::nullopt;
    // Inside the folder, component by component.
    auto r = root.begin();
    auto f = file.begin();
    for (; r != root.end(); ++r, ++f)
        if (f == file.end() || *f != *r) return std::nullopt;
    ResolvedPath out{root, file, {}};
    for (; f != file.end(); ++f) {
        auto s = f->string();
        if (!text::is_valid_utf8(s)) return std::nullopt;
        out.segments.push_back(std::move(s));
    }
    if (!segments_allowed(out.segments, allow_desk_apps)) return std::nullopt;
    return out;
}

std::vector<std::string> index_lookup_keys(const std::string& requested,
                                           const std::string& canonical) {
    std::vector<std::string> keys{canonical};
    if (requested != canonical) keys.push_back(requested);
    return keys;
}

SchemeResponse empty_response(int status) {
    return SchemeResponse{status, {}, {}};
}

void with_allow_origin(SchemeResponse& response, const std::string& origin) {
    for (unsigned char c : origin)
        if ((c < 0x20 && c != '\t') || c == 0x7f) return;
    auto& h = response.headers;
    h.erase(std::remove_if(h.begin(), h.end(),
                           [](const auto& kv) {
                               return text::ascii_lower(kv.first) == "access-control-allow-origin";
                           }),
            h.end());
    h.emplace_back("Access-Control-Allow-Origin", origin);
}

// The front end is served at the shell's own scheme with the host localhost on this platform; a
// shell that serves it over http(s) names that origin here instead.
std::string shell_asset_origin() {
    return shell::kAppOrigin;
}

SchemeResponse serve_local_file(const shell::AppHandle& app, const shell::SchemeRequest& request,
                                const Uuid& project, const std::vector<std::string>& segments,
                                const std::optional<std::string>& scope, bool preview) {
    try {
        auto* ctx = context::of(app);
        auto services = ctx ? ctx->scheme_services.get() : nullptr;
        auto spaces = services ? services->spaces : nullptr;
        bool allow_desk_apps = false;
        if (preview && has_desk_prefix(segments) && spaces) {
            try {
                allow_desk_apps = spaces->project_space_kind(project) == "personal";
            } catch (const std::exception&) {
                log_best_effort_failure("halvo_lib::protocol", "reading the project's Space kind");
            }
        }

        auto reserved = std::find(segments.begin(), segments.end(), kRuntimeSegment);
        if (reserved != segments.end()) {
            // The runtime and the bridge take the rest of the path as a path of their own: the
            // segment rules hold for it as for a file ("..", a decoded "/" or "\\", hidden names).
            if (std::any_of(segments.begin(), segments.end(), is_unsafe_segment) ||
                !segments_allowed(segments, allow_desk_apps))
                return empty_response(403);
            return serve_reserved(services, request, project, segments,
                                  static_cast<std::size_t>(reserved - segments.begin()), scope,
                                  preview);
        }

        if (!spaces) return empty_response(404);
        std::string folder;
        try {
            folder = spaces->project_root(project);
        } catch (const std::exception&) {
            return empty_response(404);
        }

        std::optional<ResolvedPath> resolved;
        try {
            resolved = resolve_served_path(folder, segments, allow_desk_apps);
        } catch (const std::exception&) {
            return empty_response(500);
        }
        if (!resolved) return empty_response(403);
        auto keys =
            index_lookup_keys(text::join(segments, "/"), text::join(resolved->segments, "/"));

        // Open the canonical path again below the folder without following links, so a component
        // swapped for a link since the check cannot lead out of the Space.
        fs::path rel;
        for (auto& s : resolved->segments) rel /= s;
        platform::UniqueFd root(::open(resolved->root.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
        if (!root) return empty_response(403);
        auto fd = platform::open_beneath(root.get(), rel, O_RDONLY | O_NONBLOCK | O_NOCTTY);
        struct stat st {};
        if (!fd || ::fstat(fd.get(), &st) != 0) return empty_response(403);
        auto size = static_cast<std::uint64_t>(st.st_size);

        bool own_cloud = false;
        try {
            own_cloud = spaces->space_remote_kind(project);
        } catch (const std::exception&) {
            return empty_response(403);
        }
        for (const auto& key : keys) {
            if (local_only_reason(key, size)) return empty_response(403);
            if (!own_cloud && !text::ends_with(key, ".md") && size > kMarkdownLocalOnlyBytes &&
                size <= kFileLocalOnlyBytes)
                return empty_response(403);
            try {
                auto local_only = spaces->indexed_file_local_only(project, key);
                if (local_only && *local_only) return empty_response(403);
            } catch (const std::exception&) {
                return empty_response(403);
            }
        }

        auto body = read_all(fd.get(), st);
        if (!body) return empty_response(404);
        auto type = content_type_for_path(resolved->canonical.string());
        SchemeResponse out;
        out.status = 200;
        out.body = inject_link_reporter(std::move(*body), type, preview);
        out.headers.emplace_back("Content-Type", type);
        out.headers.emplace_back("X-Content-Type-Options", "nosniff");
        if (type.size() >= 9 &&
            (text::starts_with(type, "text/html") || text::starts_with(type, "image/svg")))
            out.headers.emplace_back("Content-Security-Policy", preview ? kPreviewCsp : kFileCsp);
        return out;
    } catch (...) {
        return empty_response(500);
    }
}

void file_scheme_handler(const shell::AppHandle& app, shell::SchemeRequest request,
                         shell::SchemeResponder respond) {
    SchemeResponse response;
    try {
        auto url = parse_url(request.url);
        std::string path = url && !url->path.empty() ? url->path : "/";
        auto parsed = url ? parse_file_url(path) : std::nullopt;
        response = parsed ? serve_local_file(app, request, parsed->project, parsed->segments,
                                             std::nullopt, false)
                          : empty_response(404);
    } catch (...) {
        response = empty_response(500);
    }
    with_allow_origin(response, shell_asset_origin());
    respond(std::move(response));
}

}  // namespace halvo::schemes
