// Command bodies over the interactive pool; a failure answers its outermost message alone.
#include "spaces/commands.hpp"

#include <nlohmann/json.hpp>

#include "cloud/session.hpp"
#include "context/app_context.hpp"
#include "core/error.hpp"
#include "db/app_state.hpp"
#include "dispatch/args.hpp"
#include "dispatch/error_text.hpp"
#include "git/pins.hpp"
#include "platform/desktop.hpp"
#include "spaces/bring_up.hpp"
#include "spaces/mirror.hpp"
#include "spaces/personal.hpp"
#include "spaces/workspaces.hpp"

namespace halvo::spaces::cmd {
namespace {

const db::Pool& pool_of(dispatch::Call& c) {
    return c.context().index.need(c)->pool;
}

// Creates a folder and its missing parents; an existing folder is no failure.
void make_folder(const std::filesystem::path& folder) {
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    if (ec) throw Error(ec.message());
}

}  // namespace

std::string list_organizations(dispatch::Call& c) {
    const auto& pool = pool_of(c);
    auto access = c.context().cloud_session.need(c);
    std::optional<std::string> org;
    try {
        org = cloud::current_org_id(*access);
    } catch (const std::exception& e) {
        throw Error("session unavailable: " + std::string(e.what()));
    }
    if (!org) return "[]";
    if (auto row = organization_by_workos_id(pool, *org))
        return rec::write(std::vector<Organization>{*row});
    std::string name = *org;
    try {
        if (auto cloud_org = fetch_my_organization(*access)) name = cloud_org->name;
    } catch (const std::exception&) {
        // The organisation id stands in as the name until the cloud can say.
    }
    return rec::write(std::vector<Organization>{upsert_organization(pool, *org, name)});
}

std::string list_workspaces(dispatch::Call& c) {
    auto org = dispatch::json_field<Uuid>(c, "organizationId");
    return rec::write(workspaces_of_org(pool_of(c), org));
}

std::string create_workspace(dispatch::Call& c) {
    auto org = dispatch::json_field<Uuid>(c, "organizationId");
    auto name = dispatch::json_field<std::string>(c, "name");
    auto root = dispatch::json_field<std::string>(c, "rootPath");
    const auto& pool = pool_of(c);
    // A relative root would land wherever the process happens to run.
    if (root.empty() || !std::filesystem::path(root).is_absolute())
        throw Error("rootPath must be an absolute path: " + root);
    make_folder(root);
    return rec::write(workspace_from_row(pool.query_one(
        "insert into workspaces (organization_id, name, root_path) values ($1, $2, $3) returning "
        "id, organization_id, name, root_path",
        {org, name, root})));
}

std::string list_projects(dispatch::Call& c) {
    auto ws = dispatch::json_field<Uuid>(c, "workspaceId");
    return rec::write(workspace_spaces(pool_of(c), ws));
}

std::string create_project(dispatch::Call& c) {
    auto ws = dispatch::json_field<Uuid>(c, "workspaceId");
    auto name = dispatch::json_field<std::string>(c, "name");
    auto slug = dispatch::json_field<std::string>(c, "slug");
    const auto& pool = pool_of(c);
    auto workspace = workspace_by_id(pool, ws);
    auto folder = child_folder(workspace.root_path, slug);
    make_folder(folder);
    git::set_repo_config_pins(folder);
    return rec::write(project_from_row(pool.query_one(
        std::string("insert into projects (workspace_id, name, slug) values ($1, $2, $3) "
                    "returning ") +
            kProjectColumns,
        {ws, name, slug})));
}

std::string reveal_source(dispatch::Call& c) {
    auto id = dispatch::json_field<Uuid>(c, "projectId");
    auto project = project_by_id(pool_of(c), id);
    if (!project.root_path) throw Error("not a referenced source");
    platform::reveal_item(*project.root_path);
    return dispatch::kJsonNull;
}

std::string upload_locate(dispatch::Call& c) {
    auto path = dispatch::json_field<std::string>(c, "path");
    auto found = project_for_path(pool_of(c), path);
    if (!found) return dispatch::kJsonNull;
    nlohmann::ordered_json out;
    out["projectId"] = found->first.hyphenated();
    out["relPath"] = found->second;
    return out.dump();
}

std::string ensure_local_identity(dispatch::Call& c) {
    auto identity = mirror_signed_in_person(*c.context().cloud_session.need(c), pool_of(c));
    if (!identity) return dispatch::kJsonNull;
    return rec::write(*identity);
}

std::string person_is_sole_identity(dispatch::Call& c) {
    return signed_in_is_sole_identity(pool_of(c)) ? "true" : "false";
}

}  // namespace halvo::spaces::cmd

namespace halvo::spaces {

void register_commands(dispatch::Registry& registry) {
    registry.add("list_organizations", &cmd::list_organizations);
    registry.add("list_workspaces", &cmd::list_workspaces);
    registry.add("create_workspace", &cmd::create_workspace);
    registry.add("list_projects", &cmd::list_projects);
    registry.add("create_project", &cmd::create_project);
    registry.add("reveal_source", &cmd::reveal_source);
    registry.add("upload_locate", &cmd::upload_locate);
    registry.add("ensure_local_identity", &cmd::ensure_local_identity);
    registry.add("person_is_sole_identity", &cmd::person_is_sole_identity);
}

}  // namespace halvo::spaces
