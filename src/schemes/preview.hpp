// The halvo-preview scheme: preview tokens (40 lower-case hexadecimal characters standing for one
// project and an optional top-level folder), their store, the command that issues them and the
// scheme handler that serves a project's pages live under the preview security policy.
#pragma once

#include <chrono>
#include <cstddef>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "core/clock.hpp"
#include "core/ids.hpp"
#include "schemes/services.hpp"
#include "shell/shell.hpp"

namespace halvo::schemes {

inline constexpr const char* kPreviewScheme = "halvo-preview";

struct PreviewEntry {
    Uuid project;
    std::optional<std::string> scope;
    Clock::MonoTime last_use;
};

// The live preview tokens, in memory only (none survives a restart). Managed state.
class PreviewTokens {
  public:
    static constexpr std::size_t kCapacity = 256;
    static constexpr std::chrono::seconds kLife{86'400};

    explicit PreviewTokens(Clock& clock = system_clock()) : clock_(&clock) {}

    // The token of this project and scope: the live one (its use refreshed) or a new one. Purges
    // expired entries and evicts the least recently used one when the store is full.
    std::string issue(const Uuid& project, const std::optional<std::string>& scope);
    // The entry of a live token (its use refreshed); an expired one is removed.
    std::optional<PreviewEntry> resolve(const std::string& token, Clock::MonoTime now);
    std::optional<PreviewEntry> resolve(const std::string& token) {
        return resolve(token, clock_->monotonic());
    }

    std::size_t size() const;
    Clock& clock() const { return *clock_; }

  private:
    Clock* clock_;
    mutable std::mutex mu_;
    std::unordered_map<std::string, PreviewEntry> map_;
};

// 40 characters, each 0-9 or a-f.
bool is_preview_token(std::string_view text);

// The part of relPath before its first "/", or the empty text when it has none.
std::string preview_scope(std::string_view rel_path);

struct PreviewUrl {
    std::string token;
    std::vector<std::string> segments;
};
// The token as the host, or (host localhost or none) as the first path segment; then the decoded
// segments of the rest.
std::optional<PreviewUrl> parse_preview_url(std::string_view uri);

// The command `preview_token`: checks that the Space folder resolves and the Space is still
// accessible on this device, then issues the token for the project and relPath's scope.
// Throws halvo::Error with the text the front end shows.
std::string preview_token(SpaceDirectory& spaces, PreviewTokens& tokens, const Uuid& project_id,
                          const std::optional<std::string>& rel_path);

// The handler of halvo-preview: answers exactly once, on the calling thread. Reads PreviewTokens
// and SchemeServices from the application context.
void preview_scheme_handler(const shell::AppHandle& app, shell::SchemeRequest request,
                            shell::SchemeResponder respond);

}  // namespace halvo::schemes
