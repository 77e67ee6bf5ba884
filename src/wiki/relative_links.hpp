// The relative image and attachment links of a moved Markdown document, recomputed for its new
// folder: the text layer, the two path helpers it rests on, and the rewrite of a moved file.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "db/pool.hpp"
#include "identity/identity.hpp"
#include "wiki/doc_services.hpp"
#include "wiki/space_context.hpp"

namespace halvo::wiki {

// `resolve_link_target`: the Space-relative path a relative target names from the base folder;
// nothing when it climbs above the Space root.
std::optional<std::string> resolve_link_target(std::string_view base_folder,
                                               std::string_view target);

// `relative_link_path`: the relative target that leads from the folder to the file.
std::string relative_link_path(std::string_view file_path, std::string_view folder);

// `rewrite_relative_links`: the text with every image link and every labelled attachment link
// that names an existing file of the Space recomputed for the new folder; links into the moved
// root, links in the front matter or inside backtick fences, and broken links stay. The input
// byte for byte when nothing changed; line feeds throughout otherwise.
std::string rewrite_relative_links(const std::string& text,
                                   const std::filesystem::path& space_folder,
                                   std::string_view moved_root, std::string_view old_folder,
                                   std::string_view new_folder);

// The guarded landing of a rewritten document: written only while the file still holds `before`
// (compared under the path's lock), so an edit saved meanwhile is never lost; throws the
// document store's "changed on disk" error then.
void land_rewritten_doc(const SpaceContext& ctx, const std::string& rel, const std::string& before,
                        const std::string& after);

// `rewrite_moved_doc_links`: for a ".md" document that changed folder, its relative links
// rewritten and written back through the guarded write (a text changed on disk meanwhile is left
// alone and reported as an error, never overwritten), then indexed and committed. Nothing happens
// when the file is no document, stayed in its folder, cannot be read or needs no change.
void rewrite_moved_doc_links(const DocServices& svc, const db::Pool& pool, const SpaceContext& ctx,
                             const identity::LocalUser& person, std::string_view moved_root,
                             const std::string& old_path, const std::string& new_path);

}  // namespace halvo::wiki
