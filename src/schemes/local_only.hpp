// The content type of a served file by its extension, beside the index's local-only rule (the
// reason a file stays on this machine) that the file server applies too.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "vault/path_helpers.hpp"

namespace halvo::schemes {

// The local-only rule is the index's own; these names keep the file server's spelling.
using vault::is_agent_data_path;
using vault::kFileLocalOnlyBytes;
using vault::kMarkdownLocalOnlyBytes;
using vault::local_only_reason;

// The content type chosen by the lower-cased extension of the file name; "application/octet-stream"
// for any other, none, or one that is not UTF-8.
std::string content_type_for_path(std::string_view path);

}  // namespace halvo::schemes
