// The one door through which a single file of a Space enters the index: its `files` row, its
// modification time, and the page, collection, view or member rows its kind calls for.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/timestamp.hpp"

#include "core/ids.hpp"
#include "db/pool.hpp"
#include "vault/file_rows.hpp"
#include "vault/page_index.hpp"

namespace halvo::vault {

// Indexes one file from its bytes (read from disk or from the Space's repository): hashes them,
// upserts the file's row as an ordinary file (`last_commit` = commit), stamps the mtime of
// space_folder/rel_path, then writes the rows of its kind (classify_path). Returns the file as
// indexed (mtime read from disk after the handlers, none when unreadable). Throws the error of the
// first failing step; what earlier steps wrote stays.
IndexedFile index_file(const db::Pool& pool, const Uuid& project_id,
                       const std::filesystem::path& space_folder, const std::string& rel_path,
                       std::string_view bytes, const std::optional<std::string>& commit);

// Indexes several files of one Space as index_file does each, with one statement per step for
// all of them: the `files` rows, then collections, members and views one by one in list order, then
// the plain pages together. `mtime` stands in for the time read from disk when given. One result
// per file, in list order.
struct FileToIndex {
    std::string rel_path;
    std::string_view bytes;
    std::optional<Timestamp> mtime;
};
std::vector<IndexedFile> index_files(const db::Pool& pool, const Uuid& project_id,
                                     const std::filesystem::path& space_folder,
                                     const std::vector<FileToIndex>& files,
                                     const std::optional<std::string>& commit);
// The same; with PageLinks::later the plain pages' links are left to the caller (the reindex from
// the repository head, whose whole-Space rebuild rewrites every page's links at its end).
std::vector<IndexedFile> index_files(const db::Pool& pool, const Uuid& project_id,
                                     const std::filesystem::path& space_folder,
                                     const std::vector<FileToIndex>& files,
                                     const std::optional<std::string>& commit, PageLinks links);

// Attaches the pages waiting under the collection's "records" folder (indexed before the
// collection existed) as its members.
void attach_collection_members(const db::Pool& pool, const Uuid& project_id,
                               const std::filesystem::path& space_folder,
                               const std::string& collection_folder);

}  // namespace halvo::vault
