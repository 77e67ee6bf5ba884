// The document-tree operations besides the moves: folder creation, document delete with the
// promotion of its sub-pages, folder delete, the move precheck and the on-demand reindex.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "core/ids.hpp"
#include "db/pool.hpp"
#include "wiki/doc_services.hpp"

namespace halvo::wiki {

// `create_folder`: the folder made Windows-safe and short enough (the answer), created with its
// parents, and an empty ".gitkeep" in it indexed and committed so the folder travels with sync.
std::string create_folder(const DocServices& svc, const db::Pool& pool, const Uuid& space_id,
                          std::string_view dir_rel);

// `orphan_proof_children`: every sub-page of the document moved to the Space root (a failed move
// only warns) and its binding dropped; then the document's own binding as a sub-page.
void orphan_proof_children(const DocServices& svc, const db::Pool& pool, const Uuid& space_id,
                           const std::string& doc_id);

// `delete_doc`: sub-pages promoted, the file removed from disk, then from index and repository.
void delete_doc(const DocServices& svc, const db::Pool& pool, const Uuid& space_id,
                std::string_view rel_path);

// `delete_folder`: the folder removed from disk with everything below it (never following a link;
// a link is removed itself), then forgotten by the index and the repository. The Space root is
// refused.
void delete_folder(const DocServices& svc, const db::Pool& pool, const Uuid& space_id,
                   std::string_view dir_rel);

// `MovePrecheck`: how many of the document's resolved links, and of the links to it, would not
// resolve to their present target against the pages of every accessible Space.
struct MovePrecheck {
    std::uint64_t outgoing = 0;
    std::uint64_t backlinks = 0;
    bool operator==(const MovePrecheck&) const = default;
};
MovePrecheck doc_move_precheck(const db::Pool& pool, const Uuid& space_id,
                               const std::string& rel_path);

// `reindex_space`: the Space's index rebuilt from its repository's head, then every skill file
// indexed once more; the number of distinct paths taken from the head.
std::uint64_t reindex_space(const DocServices& svc, const db::Pool& pool, const Uuid& space_id);
// `rescan_workspace_files`: reindex_space over the workspace's managed Spaces, oldest first; the
// sum. The first failure ends the rescan.
std::uint64_t rescan_workspace(const DocServices& svc, const db::Pool& pool,
                               const Uuid& workspace_id);

}  // namespace halvo::wiki
