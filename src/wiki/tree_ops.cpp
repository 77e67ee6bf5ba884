// Folder creation, document and folder deletes, the move precheck and the reindex commands'
// bodies: disk first, then index and repository through the path moves and the indexer.
#include "wiki/tree_ops.hpp"

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <iostream>
#include <nlohmann/json.hpp>

#include "core/error.hpp"
#include "core/text.hpp"
#include "path_moves/moves.hpp"
#include "platform/fs.hpp"
#include "platform/fs_guarded.hpp"
#include "platform/fs_remove.hpp"
#include "reindex/head_reindex.hpp"
#include "spaces/workspaces.hpp"
#include "vault/file_rows.hpp"
#include "vault/space_path.hpp"
#include "vault/wikilinks.hpp"
#include "watcher/names.hpp"
#include "wiki/doc_moves.hpp"
#include "wiki/doc_write.hpp"
#include "wiki/space_context.hpp"
#include "wiki/tree_paths.hpp"

namespace halvo::wiki {
namespace fs = std::filesystem;

std::string create_folder(const DocServices& svc, const db::Pool& pool, const Uuid& space_id,
                          std::string_view dir_rel) {
    const std::string normalized = non_root_path(dir_rel);
    // `safe_rel_path`: watcher::holdable_rel_path is that rule (forbidden characters, trailing
    // dots and spaces, empty names, reserved device names).
    const std::string folder = fit_folder_path(watcher::holdable_rel_path(normalized));
    const auto ctx = load_space_context(pool, space_id);
    const auto person = require_local_identity(pool);
    const std::string keep = join_rel_path(folder, ".gitkeep");
    // Folders on the way are made without following a link; an existing placeholder is emptied.
    (void)platform::write_file_beneath(ctx.folder, keep, "");
    (void)index_written(svc, pool, ctx, person, keep);
    return folder;
}

void orphan_proof_children(const DocServices& svc, const db::Pool& pool, const Uuid& space_id,
                           const std::string& doc_id) {
    const auto children = pool.query(
        "select dp.child_doc_id, p.rel_path from doc_parent dp join pages p on p.project_id = "
        "dp.project_id and p.doc_id = dp.child_doc_id where dp.project_id = $1 and "
        "dp.parent_doc_id = $2",
        {space_id, doc_id});
    for (const auto& row : children) {
        const std::string child = row.text("child_doc_id");
        const std::string rel = row.text("rel_path");
        const auto slash = rel.rfind('/');
        const std::string target = slash == std::string::npos ? rel : rel.substr(slash + 1);
        try {
            (void)move_doc_on_disk(svc, pool, space_id, rel, target);
        } catch (const Error& e) {
            std::cerr << "warning: orphan_proof_children: promote sub-page " << rel
                      << " failed: " << e.outermost() << std::endl;
        }
        pool.execute("delete from doc_parent where project_id = $1 and child_doc_id = $2",
                     {space_id, child});
    }
    pool.execute("delete from doc_parent where project_id = $1 and child_doc_id = $2",
                 {space_id, doc_id});
}

void delete_doc(const DocServices& svc, const db::Pool& pool, const Uuid& space_id,
                std::string_view rel_path) {
    const std::string rel = non_root_path(rel_path);
    const auto ctx = load_space_context(pool, space_id);
    const auto person = require_local_identity(pool);
    const auto page =
        pool.query_opt("select doc_id from pages where project_id = $1 and rel_path = $2 limit 1",
                       {space_id, rel});
    if (page) orphan_proof_children(svc, pool, space_id, page->text("doc_id"));
    // Reached without following a link: a link on the way leaves its target alone.
    (void)platform::remove_file_beneath(ctx.folder, rel);
    forget_vanished_path(svc, pool, ctx, person, rel);
}

void delete_folder(const DocServices& svc, const db::Pool& pool, const Uuid& space_id,
                   std::string_view dir_rel) {
    const std::string rel = non_root_path(dir_rel);
    const auto ctx = load_space_context(pool, space_id);
    const auto person = require_local_identity(pool);
    (void)platform::remove_tree_beneath(ctx.folder, rel);
    path_moves::MoveContext move{pool, ctx.workspace, ctx.space, person, svc.sync};
    path_moves::forget_deleted_folder(move, rel);
}

namespace {

std::vector<std::string> aliases_of(const db::Row& row) {
    std::vector<std::string> out;
    auto parsed = nlohmann::json::parse(row.text("aliases"), nullptr, false);
    if (parsed.is_array())
        for (const auto& a : parsed)
            if (a.is_string()) out.push_back(a.get<std::string>());
    return out;
}

// Links whose target would not resolve to exactly their present target document.
std::uint64_t count_moved_away(const db::Result& links,
                               const std::vector<vault::LinkTarget>& pages) {
    std::uint64_t n = 0;
    for (const auto& link : links) {
        const auto ids = vault::link_candidates_in_space(link.text("raw_target"), pages);
        if (ids.size() != 1 || ids.front() != link.text("dst_doc_id")) ++n;
    }
    return n;
}

}  // namespace

MovePrecheck doc_move_precheck(const db::Pool& pool, const Uuid& space_id,
                               const std::string& rel_path) {
    const auto doc =
        pool.query_opt("select doc_id from pages where project_id = $1 and rel_path = $2 limit 1",
                       {space_id, rel_path});
    if (!doc) return {};
    const std::string doc_id = doc->text("doc_id");
    std::vector<vault::LinkTarget> pages;
    for (const auto& row : pool.query(
             "select p.doc_id, p.rel_path, p.title, to_json(p.aliases)::text as aliases from "
             "pages p join projects pr on pr.id = p.project_id where pr.access_lost_at is null"))
        pages.push_back(
            {row.text("doc_id"), row.text("rel_path"), row.opt_text("title"), aliases_of(row)});
    const auto outgoing = pool.query(
        "select raw_target, dst_doc_id from links where project_id = $1 and src_doc_id = $2 and "
        "dst_doc_id is not null",
        {space_id, doc_id});
    const auto backlinks = pool.query(
        "select raw_target, dst_doc_id from links where coalesce(dst_project_id, project_id) = $1 "
        "and dst_doc_id = $2 and src_doc_id <> $2",
        {space_id, doc_id});
    return {count_moved_away(outgoing, pages), count_moved_away(backlinks, pages)};
}

std::uint64_t reindex_space(const DocServices& svc, const db::Pool& pool, const Uuid& space_id) {
    const auto ctx = load_space_context(pool, space_id);
    const std::uint64_t count = reindex::reindex_from_head(pool, ctx.workspace, ctx.space);
    const auto person = require_local_identity(pool);
    for (const auto& file : vault::list_indexed_files(pool, space_id)) {
        if (file.rel_path != "SKILL.md" && !text::ends_with(file.rel_path, "/SKILL.md")) continue;
        (void)index_written(svc, pool, ctx, person, file.rel_path);
    }
    return count;
}

std::uint64_t rescan_workspace(const DocServices& svc, const db::Pool& pool,
                               const Uuid& workspace_id) {
    std::uint64_t total = 0;
    for (const auto& space : spaces::workspace_spaces(pool, workspace_id)) {
        if (space.mode != "managed") continue;
        total += reindex_space(svc, pool, space.id);
    }
    return total;
}

}  // namespace halvo::wiki
