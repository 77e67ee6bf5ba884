// Personal Space bring-up under the Personal lock, the cloud's Space listing and organisation, and
// the least form of bringing one cloud Space onto this computer.
#include "spaces/bring_up.hpp"

#include <sys/stat.h>

#include "cloud/call.hpp"
#include "core/error.hpp"
#include "core/log.hpp"
#include "core/text.hpp"
#include "git/pins.hpp"
#include "identity/identity.hpp"
#include "spaces/personal.hpp"
#include "spaces/placement.hpp"

namespace halvo::spaces {
namespace {

auto personal_log() {
    return log::get("halvo_lib::personal");
}

template <class T>
T cloud_get(cloud::SessionAccess& access, const std::string& route) {
    auto out = cloud::cloud_call_status<T>(access, "GET", route);
    if (auto* failed = std::get_if<cloud::FailedAnswer>(&out))
        throw Error("cloud " + route + " returned " + std::to_string(failed->status) + ": " +
                    failed->body);
    return std::get<T>(std::move(out));
}

bool path_taken(const std::filesystem::path& p) {
    struct stat st {};
    return ::lstat(p.c_str(), &st) == 0;
}

// A slug a cloud Space's name proposes: its letters and digits lower-cased, other runs as "-".
std::string slug_of_name(const std::string& name) {
    std::string out;
    for (char32_t c : text::decode_utf8(text::to_lower(name))) {
        if (text::is_alphanumeric(c)) {
            text::append_utf8(out, c);
        } else if (!out.empty() && out.back() != '-') {
            out += '-';
        }
    }
    while (!out.empty() && out.back() == '-') out.pop_back();
    if (out.size() > 64) out.resize(64);
    if (!is_plain_folder_name(out) || !text::is_valid_utf8(out)) out = "space";
    return out;
}

void least_apply_space_roster(const Uuid& workspace_id, const std::optional<std::string>& person,
                              const db::Pool& pool, const records::Space& space) {
    auto id = Uuid::parse(space.project_id);
    if (!id) throw Error("the cloud named a non-uuid Space " + space.project_id);
    std::optional<Uuid> team;
    if (space.team_id) team = Uuid::parse(*space.team_id);
    auto workspace = workspace_by_id(pool, workspace_id);
    auto existing = pool.query_opt("select slug, root_path from projects where id = $1", {*id});
    if (existing) {
        pool.execute("update projects set name = $2, space_kind = $3, team_id = $4 where id = $1",
                     {*id, space.name, space.kind, team});
    } else {
        auto slug = free_space_slug(
            pool, workspace, space.kind == "personal" ? "personal" : slug_of_name(space.name));
        auto folder = child_folder(workspace.root_path, slug);
        std::filesystem::create_directories(folder);
        git::set_repo_config_pins(folder);
        pool.execute(
            "insert into projects (id, workspace_id, name, slug, space_kind, team_id) values ($1, "
            "$2, $3, $4, $5, $6) on conflict (id) do update set space_kind = excluded.space_kind, "
            "team_id = excluded.team_id",
            {*id, workspace_id, space.name, slug, space.kind, team});
    }
    if (space.kind == "personal" && person) set_project_owner(pool, *person, *id);
}

Project mint(const db::Pool& pool, const Workspace& workspace, const std::string& person) {
    auto slug = free_space_slug(pool, workspace, "personal");
    auto folder = child_folder(workspace.root_path, slug);
    std::filesystem::create_directories(folder);
    git::set_repo_config_pins(folder);
    auto row = pool.query_one(
        "insert into projects (workspace_id, name, slug, owner_workos_user_id) values ($1, "
        "'Personal', $2, $3) returning id, workspace_id, name, slug, mode, root_path, space_kind",
        {workspace.id, slug, person});
    personal_log()->info("personal: minted {} as the signed-in person's Personal on this machine",
                         slug);
    return project_from_row(row);
}

}  // namespace

std::vector<records::Space> fetch_cloud_spaces(cloud::SessionAccess& access) {
    return cloud_get<std::vector<records::Space>>(access, "/spaces");
}

std::optional<records::Org> fetch_my_organization(cloud::SessionAccess& access) {
    return cloud_get<std::optional<records::Org>>(access, "/me/organization");
}

std::optional<records::Space> cloud_personal_space(cloud::SessionAccess& access) {
    try {
        for (auto& space : fetch_cloud_spaces(access))
            if (space.kind == "personal") return space;
    } catch (const std::exception& e) {
        personal_log()->debug("personal: the cloud could not place the Personal right now: {}",
                              display_chain(e));
    }
    return std::nullopt;
}

void apply_space_roster(const Uuid& workspace_id, const std::optional<std::string>& person,
                        const db::Pool& pool, const records::Space& space) {
    least_apply_space_roster(workspace_id, person, pool, space);
}

std::string free_space_slug(const db::Pool& pool, const Workspace& workspace,
                            const std::string& first) {
    std::string candidate = first;
    for (int check = 0; check < 100; ++check) {
        if (check > 0) candidate = first + "-" + Uuid::v4().simple().substr(0, 8);
        auto taken = pool.query_one(
            "select exists(select 1 from projects where workspace_id = $1 and slug = $2) as taken",
            {workspace.id, candidate});
        if (taken.boolean("taken")) continue;
        if (!path_taken(child_folder(workspace.root_path, candidate))) return candidate;
    }
    return first + "-" + Uuid::v4().simple().substr(0, 8);
}

std::optional<Project> bring_personal_space_locked(cloud::SessionAccess& access,
                                                   const db::Pool& pool, const Uuid& workspace_id) {
    auto person = identity::load_current_session();
    if (!person) return std::nullopt;
    auto own = find_own_personal(pool, *person, workspace_id);
    bool unclaimed =
        pool.query_one(
                "select exists(select 1 from projects where workspace_id = $1 and "
                "owner_workos_user_id is null and access_lost_at is null and (space_kind = "
                "'personal' or slug = 'personal')) as unclaimed",
                {workspace_id})
            .boolean("unclaimed");
    std::optional<records::Space> cloud_personal;
    if (!own || unclaimed) cloud_personal = cloud_personal_space(access);

    if (!is_signed_in_person(*person))
        throw Error("the signed-in person changed while their Personal was being resolved");
    place_personal_rows(pool, *person, cloud_personal, workspace_id);
    if (auto found = find_own_personal(pool, *person, workspace_id)) return found;
    auto workspace = workspace_by_id(pool, workspace_id);
    if (!cloud_personal) return mint(pool, workspace, *person);

    auto id = Uuid::parse(cloud_personal->project_id);
    if (!id) throw Error("the cloud named a non-uuid Personal " + cloud_personal->project_id);
    try {
        apply_space_roster(workspace_id, *person, pool, *cloud_personal);
    } catch (const std::exception& e) {
        personal_log()->warn("personal: bringing the Personal {} to this machine failed: {}",
                             id->hyphenated(), display_chain(e));
    }
    try {
        project_by_id(pool, *id);
    } catch (const std::exception&) {
        return mint(pool, workspace, *person);
    }
    set_project_owner(pool, *person, *id);
    return project_by_id(pool, *id);
}

std::optional<Project> bring_personal_space(cloud::SessionAccess& access, const db::Pool& pool,
                                            const Uuid& workspace_id) {
    auto guard = personal_lock();
    return bring_personal_space_locked(access, pool, workspace_id);
}

}  // namespace halvo::spaces
