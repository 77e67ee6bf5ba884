// Moves of one document or file inside a Space: the paths normalised and fitted, a free name
// taken by a rename that never replaces, then the index rows, links and relative links follow.
#pragma once

#include <string>
#include <string_view>

#include "core/ids.hpp"
#include "db/pool.hpp"
#include "wiki/doc_services.hpp"

namespace halvo::wiki {

// `move_doc_on_disk`: moves the document and answers the Space-relative path it really took (a
// shortened name, or a random suffix when the wanted one is taken). A missing source, or a
// source that is a folder, answers the source path unchanged. After the index step the moved
// document's relative links are rewritten for its new folder; a failure there only warns.
std::string move_doc_on_disk(const DocServices& svc, const db::Pool& pool, const Uuid& space_id,
                             std::string_view from_rel, std::string_view to_rel);

// `move_file_on_disk`: the same move without the relative-link rewrite.
std::string move_file_on_disk(const DocServices& svc, const db::Pool& pool, const Uuid& space_id,
                              std::string_view from_rel, std::string_view to_rel);

// The rename of one Space file to a free name near `target` (Space-relative, already fitted):
// `renameat2(RENAME_NOREPLACE)`, and on a taken name a fresh suffix derived from `target` again,
// a bounded number of times. A case-only rename that the file system sees as the same entry goes
// through a temporary name. Parent folders are created without following links. Answers the path
// used.
std::string rename_to_free_path(const std::filesystem::path& space_folder, const std::string& from,
                                const std::string& target);

}  // namespace halvo::wiki
