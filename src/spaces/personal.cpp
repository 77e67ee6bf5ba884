// Personal Space ownership: the lookups of a person's Personal, owners recorded from facts, parked
// Personals and the Personal facts of agent prompts.
#include "spaces/personal.hpp"

#include "core/best_effort.hpp"
#include "core/error.hpp"
#include "core/log.hpp"
#include "identity/identity.hpp"

namespace halvo::spaces {
namespace {

constexpr const char* kPersonalColumns =
    "id, workspace_id, name, slug, mode, root_path, space_kind";
constexpr const char* kOwnedBy =
    "workspace_id = $1 and (owner_workos_user_id = $2 or (owner_workos_user_id is null and "
    "(space_kind = 'personal' or slug = 'personal') and exists(select 1 from users where "
    "workos_user_id = $2) and not exists(select 1 from users where workos_user_id <> $2)))";

std::optional<Project> one_personal(const db::Pool& pool, const std::string& person,
                                    const Uuid& workspace_id, const char* tail) {
    auto row = pool.query_opt(
        std::string("select ") + kPersonalColumns + " from projects where " + kOwnedBy + tail,
        {workspace_id, person});
    if (!row) return std::nullopt;
    return project_from_row(*row);
}

// The workspace and the Space holding the signed-in person's Desk: their Personal.
std::optional<std::pair<Workspace, Project>> place_desk(const db::Pool& pool,
                                                        const Uuid& workspace_id) {
    auto own = signed_in_personal(pool, workspace_id);
    if (!own) return std::nullopt;
    return std::make_pair(workspace_by_id(pool, workspace_id), std::move(*own));
}

}  // namespace

bool signed_in_is_sole_identity(const db::Pool& pool) {
    try {
        auto person = identity::load_current_session();
        return person && identity::is_sole_identity(pool, *person);
    } catch (const std::exception&) {
        return false;
    }
}

std::optional<Project> find_own_personal(const db::Pool& pool, const std::string& person,
                                         const Uuid& workspace_id) {
    return one_personal(pool, person, workspace_id,
                        " order by (space_kind = 'personal') desc nulls last, (slug = 'personal') "
                        "desc, created_at limit 1");
}

std::optional<Project> find_own_personal_strict(const db::Pool& pool, const std::string& person,
                                                const Uuid& workspace_id) {
    return one_personal(pool, person, workspace_id,
                        " and space_kind = 'personal' order by created_at limit 1");
}

std::optional<Project> signed_in_personal(const db::Pool& pool, const Uuid& workspace_id) {
    auto person = identity::load_current_session();
    if (!person) return std::nullopt;
    return find_own_personal_strict(pool, *person, workspace_id);
}

std::optional<Project> find_personal_space(const db::Pool& pool, const Uuid& workspace_id) {
    return signed_in_personal(pool, workspace_id);
}

bool project_owned_by(const db::Pool& pool, const std::string& person, const Uuid& project_id) {
    auto row =
        pool.query_opt("select owner_workos_user_id from projects where id = $1", {project_id});
    if (!row) return false;
    auto owner = row->opt_text("owner_workos_user_id");
    return owner && *owner == person;
}

void set_project_owner(const db::Pool& pool, const std::string& person, const Uuid& project_id) {
    auto now = identity::load_current_session();
    if (!now || *now != person) {
        log::get("halvo_lib::personal")
            ->info("personal: not recording {} — the signed-in person changed meanwhile",
                   project_id.hyphenated());
        return;
    }
    pool.execute(
        "update projects set owner_workos_user_id = $2, access_lost_at = case when "
        "access_lost_reason = $3 then null else access_lost_at end, access_lost_reason = case when "
        "access_lost_reason = $3 then null else access_lost_reason end where id = $1",
        {project_id, person, std::string(kOtherAccount)});
}

std::vector<std::string> parked_personal_slugs(const db::Pool& pool, const Uuid& workspace_id) {
    std::vector<std::string> out;
    for (const auto& row :
         pool.query("select slug from projects where workspace_id = $1 and root_path is null and "
                    "access_lost_reason = $2 order by slug",
                    {workspace_id, std::string(kOtherAccount)}))
        out.push_back(row.text("slug"));
    return out;
}

PersonalSpaceFacts personal_space_facts(const db::Pool& pool, const Uuid& workspace_id) {
    PersonalSpaceFacts facts;
    try {
        if (auto person = identity::load_current_session())
            if (auto own = find_own_personal(pool, *person, workspace_id); own && !own->root_path)
                facts.own_slug = own->slug;
    } catch (const std::exception&) {
        log_best_effort_failure("halvo_lib::personal", "finding the signed-in person's Personal");
    }
    try {
        for (auto& slug : parked_personal_slugs(pool, workspace_id))
            if (!facts.own_slug || slug != *facts.own_slug) facts.parked_slugs.push_back(slug);
    } catch (const std::exception&) {
        log_best_effort_failure("halvo_lib::personal", "listing the parked Personal Spaces");
    }
    try {
        if (auto desk = place_desk(pool, workspace_id))
            facts.desk_index = (space_folder(desk->first, desk->second) / ".agents" / "orb" /
                                "apps" / "my-space" / "index.html")
                                   .string();
    } catch (const std::exception&) {
        log_best_effort_failure("halvo_lib::personal", "placing the desk");
    }
    return facts;
}

std::filesystem::path resolve_personal_space(const db::Pool& pool, const Uuid& workspace_id) {
    auto space = signed_in_personal(pool, workspace_id);
    if (!space)
        throw Error(
            "Your Personal space is not on this computer yet. Open Kaddis once to bring it here.");
    return space_folder(workspace_by_id(pool, workspace_id), *space) / ".agents" / "orb";
}

}  // namespace halvo::spaces
