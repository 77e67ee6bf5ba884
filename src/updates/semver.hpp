// Semantic versions of releases: parsing "MAJOR.MINOR.PATCH[-pre][+build]" and the precedence
// order the release feed is judged by.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace halvo::updates {

struct SemVer {
    std::uint64_t major = 0;
    std::uint64_t minor = 0;
    std::uint64_t patch = 0;
    // Pre-release identifiers ("rc", "1" of "-rc.1"); empty for a release.
    std::vector<std::string> pre;
};

// Nothing when the text is not a semantic version. A leading "v" is accepted; build metadata after
// "+" is checked and then ignored, as precedence ignores it.
std::optional<SemVer> parse_semver(std::string_view text);

// Precedence: negative when a comes before b, 0 when equal, positive when a comes after b.
int compare_semver(const SemVer& a, const SemVer& b);

}  // namespace halvo::updates
