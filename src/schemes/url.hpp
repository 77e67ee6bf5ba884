// A small URL reader for the schemes and the navigation guard (scheme, host, port, path), and the
// percent-decoding of path segments that both custom schemes share.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace halvo::schemes {

struct Url {
    std::string scheme;                 // lower case
    std::optional<std::string> host;    // absent without "//" or with an empty authority
    std::optional<std::uint16_t> port;  // absent when not given or the scheme's default
    std::string path;
    std::optional<std::string> query;
    std::optional<std::string> fragment;
};

// Reads an absolute URL. Hosts of the web schemes (http, https, ws, wss, ftp, file) are
// lower-cased and their default ports dropped; other schemes keep their host as written.
// Nothing for text it cannot place: no scheme, white space or control characters, a bad port.
std::optional<Url> parse_url(std::string_view text);

// "%" and two hexadecimal digits become that byte; any other "%" and "+" stay as they are.
std::string percent_decode(std::string_view text);

// The path split on "/", empty segments dropped, each percent-decoded (after splitting, so an
// encoded slash stays inside its segment); nothing when a segment is not UTF-8 once decoded.
std::optional<std::vector<std::string>> decode_path_segments(std::string_view text);

}  // namespace halvo::schemes
