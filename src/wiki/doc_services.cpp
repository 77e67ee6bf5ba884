// The document store's neighbours: index outcomes mapped to the store's kinds, and the rename
// carry-over and vanished-path removal through the path moves.
#include "wiki/doc_services.hpp"

#include <filesystem>

#include "context/app_context.hpp"
#include "path_moves/moves.hpp"
#include "path_moves/steps.hpp"
#include "watcher/indexing.hpp"

namespace halvo::wiki {

std::shared_ptr<const DocServices> doc_services_in(const context::AppContext& ctx) {
    if (auto svc = ctx.documents.get()) return svc;
    return std::shared_ptr<const DocServices>(&default_doc_services(), [](const DocServices*) {});
}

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

path_moves::MoveContext move_context(const DocServices& svc, const db::Pool& pool,
                                     const SpaceContext& ctx, const identity::LocalUser& person) {
    return {pool, ctx.workspace, ctx.space, person, svc.sync};
}

}  // namespace

void carry_rename(const DocServices& svc, const db::Pool& pool, const SpaceContext& ctx,
                  const identity::LocalUser& person, const std::string& old_rel,
                  const std::string& new_rel) {
    path_moves::index_file_rename(move_context(svc, pool, ctx, person), old_rel, new_rel);
}

void forget_vanished_path(const DocServices& svc, const db::Pool& pool, const SpaceContext& ctx,
                          const identity::LocalUser& person, const std::string& rel) {
    path_moves::forget_deleted_path(move_context(svc, pool, ctx, person), rel);
}

}  // namespace halvo::wiki
