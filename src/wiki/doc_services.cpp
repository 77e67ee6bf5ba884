// The document store's neighbours: index outcomes mapped to the store's kinds, and the stand-ins
// of the rename carry-over and the vanished-path removal until the path moves wire theirs.
#include "wiki/doc_services.hpp"

#include <filesystem>

#include "git/git.hpp"
#include "git/repo_lock.hpp"
#include "git/repository.hpp"
#include "git/staging.hpp"
#include "watcher/indexing.hpp"

namespace halvo::wiki {
namespace fs = std::filesystem;

const DocServices& default_doc_services() {
    static const DocServices* none = new DocServices();
    return *none;
}

IndexResult index_written(const DocServices& svc, const db::Pool& pool, const SpaceContext& ctx,
                          const identity::LocalUser& person, const std::string& rel) {
    watcher::IndexContext ictx{pool, svc.sync, svc.held.get()};
    auto out = watcher::index_written_path(ictx, ctx.workspace, index_path(ctx, rel), person);
    if (!out) return IndexResult::Skipped;
    using K = watcher::IndexOutcome::Kind;
    switch (out->kind) {
        case K::Committed:
            return IndexResult::Changed;
        case K::Unchanged:
            return IndexResult::Unchanged;
        case K::LocalOnly:
            return IndexResult::LocalOnly;
        case K::Requeue:
            return IndexResult::Unstable;
        case K::Skipped:
            break;
    }
    return IndexResult::Skipped;
}

namespace {

// Drops the path from the repository's index (when the Space has a repository) and its rows.
void drop_path_rows(const db::Pool& pool, const SpaceContext& ctx, const std::string& rel) {
    if (auto repo = git::try_open_exact(ctx.folder)) {
        auto index = git::index_for_staging(repo);
        git::remove_path(index, rel);
        git::write_index(index);
    }
    pool.execute("delete from files where project_id = $1 and rel_path = $2", {ctx.space.id, rel});
    pool.execute("delete from sync_conflicts where project_id = $1 and rel_path = $2",
                 {ctx.space.id, rel});
}

}  // namespace

void carry_rename(const DocServices& svc, const db::Pool& pool, const SpaceContext& ctx,
                  const identity::LocalUser& person, const std::string& old_rel,
                  const std::string& new_rel) {
    if (svc.index_file_rename) return svc.index_file_rename(pool, ctx, person, old_rel, new_rel);
    {
        git::RepoGuard guard(ctx.space.id);
        drop_path_rows(pool, ctx, old_rel);
        if (auto repo = git::try_open_exact(ctx.folder))
            (void)git::commit_index(repo, "halvo: move " + old_rel + " -> " + new_rel,
                                    person.name.value_or(""), person.email.value_or(""));
    }
    (void)index_written(svc, pool, ctx, person, new_rel);
}

void forget_vanished_path(const DocServices& svc, const db::Pool& pool, const SpaceContext& ctx,
                          const identity::LocalUser& person, const std::string& rel) {
    if (svc.forget_deleted_path) return svc.forget_deleted_path(pool, ctx, person, rel);
    git::RepoGuard guard(ctx.space.id);
    drop_path_rows(pool, ctx, rel);
    if (auto repo = git::try_open_exact(ctx.folder))
        (void)git::commit_index(repo, "halvo: delete " + rel, person.name.value_or(""),
                                person.email.value_or(""));
}

}  // namespace halvo::wiki
