// The batch delete: paths grouped by Space, vanished folders expanded to their indexed files, one
// deletion commit per Space under its repository lock, then the rows.
#include "watcher/batch_delete.hpp"

#include <sys/stat.h>

#include <set>

#include "core/error.hpp"
#include "core/log.hpp"
#include "db/array_param.hpp"
#include "git/git.hpp"
#include "git/hygiene.hpp"
#include "vault/file_rows.hpp"
#include "vault/path_helpers.hpp"
#include "watcher/space_lookup.hpp"

namespace halvo::watcher {
namespace fs = std::filesystem;

namespace {

bool exists_nofollow(const fs::path& p) {
    struct stat st {};
    return ::lstat(p.c_str(), &st) == 0;
}

struct SpaceDeletes {
    SpaceRow space;
    std::vector<std::string> rels;
};

// The rows a gone path stands for: its own row, else (a vanished folder) the rows under it whose
// files are gone too.
std::vector<vault::IndexedFile> rows_for_gone_path(const db::Pool& pool, const Uuid& space_id,
                                                   const fs::path& folder, const std::string& rel) {
    if (auto row = vault::get_indexed_file(pool, space_id, rel)) return {*row};
    std::vector<vault::IndexedFile> out;
    for (const auto& r : pool.query(
             "select project_id, rel_path, content_hash, last_commit, local_only, blob_sha256, "
             "blob_uploaded, coalesce(mtime, updated_at) as mtime from files where project_id = "
             "$1 and rel_path like $2 escape '\\' order by rel_path",
             {space_id, vault::escape_like_pattern(rel)})) {
        auto file = vault::indexed_file_from_row(r);
        if (!exists_nofollow(folder / fs::path(file.rel_path))) out.push_back(std::move(file));
    }
    return out;
}

// A removed page takes its own links with it; links that pointed to it become broken, so they
// heal when the document comes back.
void forget_page_links(const db::Pool& pool, const Uuid& space_id, const std::string& rel_path) {
    auto page = pool.query_opt(
        "select p.doc_id from pages p join files f on f.id = p.file_id where f.project_id = $1 "
        "and f.rel_path = $2",
        {space_id, rel_path});
    if (!page || page->is_null("doc_id")) return;
    const std::string doc = page->text("doc_id");
    pool.execute("delete from links where project_id = $1 and src_doc_id = $2", {space_id, doc});
    pool.execute(
        "update links set dst_project_id = null, dst_doc_id = null where dst_project_id = $1 and "
        "dst_doc_id = $2",
        {space_id, doc});
}

}  // namespace

bool commit_path_deletes(const fs::path& space_folder, const std::vector<std::string>& rel_paths,
                         const Author& author) {
    git::Repository repo = git::try_open_exact(space_folder);
    if (!repo) {
        std::string why = "the repository did not open";
        try {
            (void)git::open_exact(space_folder);
        } catch (const Error& e) {
            why = e.display();
        }
        throw Error(why).context("open the project repo");
    }
    git::Index index = git::index_for_staging(repo);
    for (const auto& rel : rel_paths) {
        git::remove_path(index, rel);
        git::remove_dir(index, rel);
    }
    git::write_index(index);
    const std::string message =
        rel_paths.size() == 1 ? "halvo: delete " + rel_paths.front()
                              : "halvo: delete " + std::to_string(rel_paths.size()) + " files";
    return git::commit_index(repo, message, author.name.value_or(""), author.email.value_or(""))
        .created;
}

std::vector<vault::IndexedFile> commit_batch_delete(const IndexContext& ctx,
                                                    const spaces::Workspace& workspace,
                                                    const Author& author,
                                                    const std::vector<std::string>& paths) {
    const auto& pool = ctx.pool;
    std::vector<SpaceDeletes> groups;
    SpaceRowCache rows;
    for (const auto& path : paths) {
        auto found = project_by_workspace_slug(pool, workspace, path, rows);
        // A whole Space folder gone is not a delete: the Space may be moved or on another disk.
        if (!found || found->rel_path.empty()) continue;
        auto it = std::find_if(groups.begin(), groups.end(), [&](const SpaceDeletes& g) {
            return g.space.id == found->space.id;
        });
        if (it == groups.end()) it = groups.insert(groups.end(), SpaceDeletes{found->space, {}});
        it->rels.push_back(found->rel_path);
    }

    std::vector<vault::IndexedFile> removed;
    for (const auto& group : groups) {
        const auto& space = group.space;
        const fs::path folder = spaces::space_folder(workspace, space);
        SplitPendingCache split_cache;
        std::vector<vault::IndexedFile> rows;
        std::vector<std::string> uncommitted;  // gone paths the repository may still track
        for (const auto& rel : group.rels) {
            if (split_pending_dirs_of(pool, space, rel, split_cache)) continue;
            if (exists_nofollow(folder / fs::path(rel))) continue;
            if (ctx.held && ctx.held->is_held(space.id, rel)) continue;
            auto found = rows_for_gone_path(pool, space.id, folder, rel);
            if (found.empty()) uncommitted.push_back(rel);
            for (auto& r : found) rows.push_back(std::move(r));
        }
        std::vector<vault::IndexedFile> behind_link;
        std::vector<vault::IndexedFile> to_commit;
        for (auto& r : rows) {
            if (vault::crosses_symlink(folder, r.rel_path))
                behind_link.push_back(std::move(r));
            else
                to_commit.push_back(std::move(r));
        }
        for (const auto& r : behind_link) {
            forget_page_links(pool, space.id, r.rel_path);
            forget_file_row(pool, space.id, r.rel_path);
        }
        if (to_commit.empty() && uncommitted.empty()) continue;

        git::RepoGuard guard(space.id);
        // Looked at again under the lock: a file that came back or a row that went since the first
        // look is left alone, so a file written meanwhile is never committed as deleted.
        std::vector<vault::IndexedFile> local, tracked;
        std::set<std::string> still_indexed;
        {
            std::vector<std::string> rels;
            for (const auto& r : to_commit) rels.push_back(r.rel_path);
            for (const auto& row :
                 pool.query("select rel_path from files where project_id = $1 and rel_path = "
                            "any($2::text[])",
                            {space.id, db::array_literal(rels)}))
                still_indexed.insert(row.text("rel_path"));
        }
        for (auto& r : to_commit) {
            if (vault::crosses_symlink(folder, r.rel_path)) {
                forget_page_links(pool, space.id, r.rel_path);
                forget_file_row(pool, space.id, r.rel_path);
                removed.push_back(std::move(r));
                continue;
            }
            struct stat st {};
            if (::stat((folder / fs::path(r.rel_path)).c_str(), &st) == 0 && S_ISREG(st.st_mode))
                continue;
            if (!still_indexed.count(r.rel_path)) continue;
            (r.local_only ? local : tracked).push_back(std::move(r));
        }
        for (auto& r : local) {
            if (vault::is_agent_data_file(pool, space.id, r.rel_path))
                queue_agent_data_delete(pool, space.id, r.rel_path,
                                        std::chrono::system_clock::now());
            forget_page_links(pool, space.id, r.rel_path);
            forget_file_row(pool, space.id, r.rel_path);
            removed.push_back(std::move(r));
        }
        std::vector<std::string> rels;
        for (const auto& r : tracked) rels.push_back(r.rel_path);
        for (const auto& u : uncommitted)
            if (!exists_nofollow(folder / fs::path(u))) rels.push_back(u);
        if (rels.empty()) continue;
        git::remove_stale_git_locks(folder, guard);
        try {
            commit_path_deletes(folder, rels, author);
        } catch (const std::exception& e) {
            // The rows stay: the index keeps what the repository still holds, and the next batch
            // or delete converge for these paths tries again.
            log::get("halvo_lib::watcher")
                ->warn(
                    "watcher: batch delete commit of {} file(s) in project {} failed, leaving the "
                    "index short of them until the next commit repairs it: {}",
                    rels.size(), space.id.hyphenated(), display_chain(e));
            continue;
        }
        for (auto& r : tracked) {
            forget_page_links(pool, space.id, r.rel_path);
            forget_file_row(pool, space.id, r.rel_path);
            removed.push_back(std::move(r));
        }
        log::get("halvo_lib::watcher")
            ->info("sync: touch {} by delete of {} (+{})", space.id.hyphenated(), rels.front(),
                   rels.size() - 1);
        if (ctx.sync) ctx.sync->touch_space_sync(space.id);
    }
    return removed;
}

}  // namespace halvo::watcher
