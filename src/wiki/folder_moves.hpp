// Whole folders moved inside a Space: `rename_folder` (the tree's folder rename, index rows
// re-keyed in place) and `move_folder` (home-project steps, links re-pointed file by file), and the
// walk of the regular files below a folder that both, and the moves between Spaces, take.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "core/ids.hpp"
#include "db/pool.hpp"
#include "wiki/doc_services.hpp"

namespace halvo::wiki {

// `collect_files_under`: appends the Space-relative path ("/"-separated) of every regular file
// below `folder` (links to folders followed, ".git" folders skipped, entries outside the Space
// skipped) in the file system's order. A folder reached twice (a link loop) is walked once.
void collect_files_under(const std::filesystem::path& folder,
                         const std::filesystem::path& space_folder, std::vector<std::string>& out);

// `list_parent_subfolders`: up to 40 folder names (links left out) of the folder's parent, sorted
// by bytes; "<unreadable>" when the parent cannot be listed; none without a parent.
std::vector<std::string> list_parent_subfolders(const std::filesystem::path& folder);

// `rename_folder`: the target cleaned (`safe_rel_path`, `fit_folder_path`), the folder renamed
// without ever replacing an entry (a case-only rename through a temporary name beside it), the
// index rows and tree keys re-keyed with one commit, then the relative links of each moved document
// rewritten. Throws "path must not be empty: ...", "source folder does not exist: {from}",
// "something already exists at {to}" or the failing step's error.
void rename_folder(const DocServices& svc, const db::Pool& pool, const Uuid& space_id,
                   const std::string& from, const std::string& to);

// `move_folder`: a missing source does nothing; an existing target fails with "a folder named
// \"{to}\" already exists in this space"; each file's links re-pointed, then both prefixes
// re-indexed.
void move_folder(const DocServices& svc, const db::Pool& pool, const Uuid& space_id,
                 const std::string& from, const std::string& to);

}  // namespace halvo::wiki
