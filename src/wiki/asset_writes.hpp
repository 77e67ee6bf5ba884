// Asset writes: a file a document embeds or links (a pasted image, a clip, a PDF) stored once per
// content in the Space's `attachments` folder, named by its SHA-256 and extension, and indexed.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "core/ids.hpp"
#include "db/pool.hpp"

namespace halvo::dispatch {
class Registry;
}

namespace halvo::wiki {

inline constexpr std::size_t kMaxAssetBytes = 26'214'400;

// The extension as stored: trimmed, leading dots removed, lower-cased (full Unicode mapping).
std::string normalize_asset_ext(std::string_view ext);

// `write_asset`: "attachments/{sha256}.{ext}". Throws "unsupported file type: .{ext}", "empty
// file", "file too large ({n} bytes; max 26214400)" (checked in that order, before anything is
// read or written), the Space lookup's error, the local identity's, or the write's. Existing
// bytes under the name are kept; a new file is written to a temporary name and renamed, so a torn
// write never stands as "already there".
std::string write_asset(const db::Pool& pool, const Uuid& space_id, std::string_view bytes,
                        std::string_view ext);

// Registers `write_asset`: the bytes come on the raw-body road with the headers "x-project-id"
// and "x-asset-ext", or as JSON {projectId, ext, bytes} with `bytes` in standard Base64.
void register_asset_commands(dispatch::Registry& registry);

}  // namespace halvo::wiki
