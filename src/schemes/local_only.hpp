// The local-only rule on a Space-relative path and a size (the reason a file stays on this machine)
// with the agent-data path test, and the content type of a served file by its extension.
// Pure functions; the folder scan, the sync and the index use the same rules (move them down into
// the shared Space-path module when it lands, rather than copying them).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace halvo::schemes {

inline constexpr std::uint64_t kMarkdownLocalOnlyBytes = 26'214'400;  // 25 MiB
inline constexpr std::uint64_t kFileLocalOnlyBytes = 1'073'741'824;   // 1 GiB

// A file of an agent's home ".agents" (at any depth) that is neither Markdown nor an app's page
// ("index.html" or "app.openui" directly inside a folder under a folder named "apps").
bool is_agent_data_path(std::string_view path);

// "oversize", "secret", "agent-data" or "derived", the first that applies; nothing otherwise.
std::optional<std::string> local_only_reason(std::string_view rel_path, std::uint64_t size);

// The content type chosen by the lower-cased extension of the file name; "application/octet-stream"
// for any other, none, or one that is not UTF-8.
std::string content_type_for_path(std::string_view path);

}  // namespace halvo::schemes
