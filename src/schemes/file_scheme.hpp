// The halvo-file scheme: a project id and a Space-relative path served from the Space folder under
// the hidden-path and local-only rules, and the serving routine shared with the preview scheme.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/ids.hpp"
#include "schemes/services.hpp"
#include "schemes/url.hpp"
#include "shell/shell.hpp"

namespace halvo::schemes {

inline constexpr const char* kFileScheme = "halvo-file";
// The reserved segment of the embedded HTML-app runtime and its bridge.
inline constexpr const char* kRuntimeSegment = "_kaddis";

inline constexpr const char* kPreviewCsp =
    "default-src 'self' data: blob:; script-src 'self' 'unsafe-inline' data: blob:; style-src "
    "'self' "
    "'unsafe-inline' data: blob:; img-src 'self' data: blob:; media-src 'self' data: blob:; "
    "font-src "
    "'self' data:; connect-src 'self'; object-src 'none'; frame-src 'self'; form-action 'none'; "
    "base-uri 'self'";
inline constexpr const char* kFileCsp = "sandbox; default-src 'none'";

struct ResolvedPath {
    std::filesystem::path root;         // the canonical Space folder
    std::filesystem::path canonical;    // the canonical absolute path of the file
    std::vector<std::string> segments;  // its components below the canonical folder
};

// The project id (first segment, not decoded, any UUID text form) and the decoded segments.
struct FileUrl {
    Uuid project;
    std::vector<std::string> segments;
};
std::optional<FileUrl> parse_file_url(std::string_view path);

// The hidden-path policy: no segment beginning with "." (beyond the desk-app prefix
// ".agents/orb/apps/" when `allow_desk_apps`), no "channels" as the first segment, not empty.
bool segments_allowed(const std::vector<std::string>& segments, bool allow_desk_apps);

// Canonicalises the folder and the file and keeps the file inside the folder, judged by where
// links lead; nothing when any rule refuses or the file does not exist. Touches the file system.
std::optional<ResolvedPath> resolve_served_path(const std::string& space_folder,
                                                const std::vector<std::string>& segments,
                                                bool allow_desk_apps);

// The canonical relative path, then the requested one when it differs.
std::vector<std::string> index_lookup_keys(const std::string& requested,
                                           const std::string& canonical);

shell::SchemeResponse empty_response(int status);
// Sets Access-Control-Allow-Origin (replacing an earlier one) unless the origin holds a control
// character other than tab.
void with_allow_origin(shell::SchemeResponse& response, const std::string& origin);

// The origin of the shell's own front-end assets, which the allow-origin header names.
std::string shell_asset_origin();

// Turns a project id and segments into a response (status, headers, body). Reads SchemeServices
// from the application context. Never throws: every refusal is an empty 403, 404 or 500.
shell::SchemeResponse serve_local_file(const shell::AppHandle& app,
                                       const shell::SchemeRequest& request, const Uuid& project,
                                       const std::vector<std::string>& segments,
                                       const std::optional<std::string>& scope, bool preview);

// The handler of halvo-file: answers exactly once, on the calling thread.
void file_scheme_handler(const shell::AppHandle& app, shell::SchemeRequest request,
                         shell::SchemeResponder respond);

}  // namespace halvo::schemes
