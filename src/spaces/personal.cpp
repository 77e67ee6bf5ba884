// The Personal Space lookup of the signed-in person and the Personal agent folder.
#include "spaces/personal.hpp"

#include "core/error.hpp"
#include "identity/identity.hpp"

namespace halvo::spaces {

std::optional<Project> find_personal_space(const db::Pool& pool, const Uuid& workspace_id) {
    auto person = identity::load_current_session();
    if (!person) return std::nullopt;
    auto row = pool.query_opt(
        "select id, workspace_id, name, slug, mode, root_path, space_kind from projects where "
        "workspace_id = $1 and (owner_workos_user_id = $2 or (owner_workos_user_id is null and "
        "(space_kind = 'personal' or slug = 'personal') and exists(select 1 from users where "
        "workos_user_id = $2) and not exists(select 1 from users where workos_user_id <> $2))) "
        "and space_kind = 'personal' order by created_at limit 1",
        {workspace_id, *person});
    if (!row) return std::nullopt;
    return project_from_row(*row);
}

std::filesystem::path resolve_personal_space(const db::Pool& pool, const Uuid& workspace_id) {
    auto space = find_personal_space(pool, workspace_id);
    if (!space)
        throw Error(
            "Your Personal space is not on this computer yet. Open Kaddis once to bring it here.");
    return space_folder(workspace_by_id(pool, workspace_id), *space) / ".agents" / "orb";
}

}  // namespace halvo::spaces
