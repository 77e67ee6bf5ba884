// The upload store: files that reach the application from outside the editor (pasted, attached or
// imported) become files of a Space under `uploads/`, named after the given name and their bytes,
// and are indexed at once.
#pragma once

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>

#include "core/ids.hpp"
#include "db/pool.hpp"
#include "spaces/storage.hpp"
#include "wiki/space_context.hpp"

namespace halvo::wiki {

inline constexpr std::size_t kMaxUploadBytes = 26'214'400;

struct SavedUpload {
    std::filesystem::path absolute_path;
    // Relative to the target folder: "uploads/" and the stored name.
    std::string upload_path;
    // The file's path in its Space.
    std::string space_rel_path;
    Uuid space_id;
};

// The Space's folder, from its row and its workspace's (the document store's `load_space_folder`).
// Files are written on behalf of the person at this computer: `require_local_identity` of the
// document store's Space context.
std::filesystem::path space_context_folder(const db::Pool& pool, const Uuid& space_id);

// The stored name of an upload: the safe form of the given name's last component, "-" and the
// first `tag_digits` hex digits of `sha256_hex`, then the extension.
std::string stored_upload_name(std::string_view given_name, std::string_view sha256_hex,
                               std::size_t tag_digits);

// Stores the bytes under `uploads/` in the folder `target_rel` of `space_folder` (empty: the Space
// folder itself) and answers the upload path ("uploads/<name>", NFC). The same bytes already
// stored under the chosen name are reused and nothing is written; another file there moves to
// the 12-digit name. Folders are created as needed; no link below `space_folder` is followed; the
// file is written atomically and never replaces an entry. Throws "empty file", "file too large
// ({} bytes; max {})", "upload name collision for {}" or the file system's error.
std::string upload_rel_path(const std::filesystem::path& space_folder,
                            const std::filesystem::path& target_rel, std::string_view bytes,
                            const std::string& given_name);

// Stores the file at the root of the Space and indexes it.
SavedUpload save_upload_in_space(const db::Pool& pool, const Uuid& space_id,
                                 const std::string& file_name, std::string_view bytes);

// Stores the file in the home project's folder (adopted when needed) in its storage Space and
// indexes it; the Space-relative path is that folder, "/uploads/" and the stored name.
SavedUpload save_upload(const db::Pool& pool, const spaces::StorageServices& storage_services,
                        const Uuid& home_project, const std::string& file_name,
                        std::string_view bytes);

}  // namespace halvo::wiki
