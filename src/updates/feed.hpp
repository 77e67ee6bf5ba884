// The release feed: one JSON release record (version, notes, publication date, and the package as
// a URL with its signature, at the top or per platform key) and the choice of this machine's
// package.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace halvo::updates {

struct Release {
    std::string version;
    std::optional<std::string> notes;
    std::optional<std::string> pub_date;
    // The package for this machine and its minisign signature (Base64 of the signature file).
    std::string url;
    std::string signature;
};

// This machine's platform key in the feed, e.g. "linux-x86_64".
std::string platform_key();

// Reads the feed's JSON text and picks the package of `platform`: the entry under `platforms`
// when there is one, else the top-level `url` and `signature`. Throws halvo::Error when the text is
// not a release record or offers no package for the platform.
Release parse_release_feed(std::string_view json_text, const std::string& platform);

}  // namespace halvo::updates
