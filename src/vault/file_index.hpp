// Earlier entry point of the file index, kept while its callers move to index_file.hpp (which also
// writes the page, collection and view rows of a file) and file_rows.hpp.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

#include "vault/file_rows.hpp"
#include "vault/index_file.hpp"

namespace halvo::vault {

// Writes only the file's `files` row (ordinary file) with the given modification time; no
// derived rows. Prefer index_file(pool, space, space_folder, rel_path, bytes, commit).
IndexedFile index_file_row(const db::Pool& pool, const Uuid& project_id,
                           const std::string& rel_path, std::string_view bytes,
                           const std::optional<std::string>& commit,
                           std::optional<std::chrono::system_clock::time_point> mtime);

}  // namespace halvo::vault
