// What a Space holds, from the vault index: the document list of the tree, link targets (also
// across Spaces), full-text body search, backlinks and the folders' appearance on disk.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "core/ids.hpp"
#include "db/pool.hpp"
#include "records/vault.hpp"

namespace halvo::graph {

// The Space's documents that are not collection members, by path.
std::vector<records::DocListRow> list_docs(const db::Pool& pool, const Uuid& project_id);
// Every page a wikilink may point at (documents and collection members), by path.
std::vector<records::DocListRow> linkable_docs(const db::Pool& pool, const Uuid& project_id);
// The link targets of every Space with pages that has not lost access; `current` first.
std::vector<records::LinkableSpace> list_linkables_across(const db::Pool& pool,
                                                          const Uuid& current);
// Paths of the best matches of a web-search style query over the bodies of the Space's documents
// (not collection members), at most 200; a blank query gives none without asking the database.
std::vector<std::string> search_doc_bodies(const db::Pool& pool, const Uuid& project_id,
                                           std::string_view query);
inline constexpr std::size_t kSearchLimit = 200;

// Every resolved link to `doc_id` in the Space `project_id`, from any Space with access: own Space
// first, then by Space name, body links before property links, then by path.
std::vector<records::BacklinkRow> list_backlinks(const db::Pool& pool, const Uuid& project_id,
                                                 std::string_view doc_id);

// The folders below `space_folder` (links to folders followed, each folder entered once) whose
// .folder.yaml reads, in the walk's discovery order. ".git" is neither listed nor entered.
std::vector<records::FolderAppearance> folder_appearance(const std::filesystem::path& space_folder);
std::vector<records::FolderAppearance> list_folder_appearance(const db::Pool& pool,
                                                              const Uuid& project_id);

}  // namespace halvo::graph
