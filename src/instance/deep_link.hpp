// The deep-link facility (current link, the "deep-link://new-url" event) and the parked deep-link
// file that a second launch leaves when the running instance has no hand-over socket yet.
#pragma once

#include <cstdint>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "shell/shell.hpp"

namespace halvo::instance {

inline constexpr const char* kDeepLinkEvent = "deep-link://new-url";
inline constexpr const char* kParkedDeepLinkFile = "pending-deeplink";
// A parked link this many seconds old or older is dropped.
inline constexpr std::uint64_t kParkedMaxAgeSeconds = 301;

// The URL when `arg` is one of a scheme in `schemes` (compared without case); the scheme is
// returned lower-cased.
std::optional<std::string> deep_link_url(std::string_view arg,
                                         const std::vector<std::string>& schemes);

// Managed state of the shell (registered at start-up with the configured schemes).
class DeepLinks {
  public:
    explicit DeepLinks(std::vector<std::string> schemes = {"halvo"})
        : schemes_(std::move(schemes)) {}

    // Takes an argument list of exactly two entries, program path and a link of one of our schemes:
    // records it as the current link and emits it. Any other list is ignored (false).
    bool handle_args(const shell::AppHandle& app, const std::vector<std::string>& args);
    std::optional<std::string> current() const;
    const std::vector<std::string>& schemes() const { return schemes_; }

  private:
    std::vector<std::string> schemes_;
    mutable std::mutex mu_;
    std::optional<std::string> current_;
};

// The registered facility; when the start-up registered none, one for the "halvo" scheme is
// registered now (so a parked or forwarded link is never dropped for want of it).
std::shared_ptr<DeepLinks> ensure_deep_links(const shell::AppHandle& app);

// Writes the parked file whole: the stamp line, then "\n" and each argument. Throws halvo::Error.
void park_deeplink(const std::filesystem::path& file, std::uint64_t stamp,
                   const std::vector<std::string>& args);

// The argument list of parked content, or nothing when it is dropped (unreadable stamp, too old,
// no argument lines). `now` is absent when the clock reads before the epoch (no age test).
std::optional<std::vector<std::string>> read_parked_deeplink(std::string_view content,
                                                             std::optional<std::uint64_t> now);

// Delivers the parked file of the data directory (read, then deleted) to the registered DeepLinks.
void deliver_parked_deeplink(const shell::AppHandle& app);
void deliver_parked_deeplink_from(const shell::AppHandle& app, const std::filesystem::path& file,
                                  std::optional<std::uint64_t> now);

// Seconds since the epoch; nothing when the clock reads earlier.
std::optional<std::uint64_t> unix_now_seconds();

}  // namespace halvo::instance
