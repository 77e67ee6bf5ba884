// The Space context and the local person of a document command.
#include "wiki/space_context.hpp"

#include "core/error.hpp"
#include "core/text.hpp"

namespace halvo::wiki {

identity::LocalUser require_local_identity(const db::Pool& pool) {
    auto user = identity::local_identity(pool);
    if (!user) throw Error("no local identity — log in / complete onboarding first");
    return *user;
}

SpaceContext load_space_context(const db::Pool& pool, const Uuid& space_id) {
    SpaceContext ctx;
    ctx.space = spaces::project_by_id(pool, space_id);
    ctx.workspace = spaces::workspace_by_id(pool, ctx.space.workspace_id);
    ctx.folder = spaces::space_folder(ctx.workspace, ctx.space);
    return ctx;
}

std::filesystem::path load_space_folder(const db::Pool& pool, const Uuid& space_id) {
    return load_space_context(pool, space_id).folder;
}

std::string space_folder_text(const db::Pool& pool, const Uuid& space_id) {
    return text::utf8_lossy(load_space_folder(pool, space_id).string());
}

std::string index_path(const SpaceContext& ctx, const std::string& rel_path) {
    return ctx.space.slug + "/" + rel_path;
}

}  // namespace halvo::wiki
