// Workspace and Space lookups of the local index, the Space folder rule and the signed-in
// organisation's workspace.
#include "spaces/workspaces.hpp"

#include "cloud/session.hpp"
#include "core/error.hpp"
#include "core/text.hpp"

#include <cctype>

namespace halvo::spaces {

Organization organization_from_row(const db::Row& row) {
    return Organization{row.uuid("id"), row.text("workos_org_id"), row.text("name")};
}

Workspace workspace_from_row(const db::Row& row) {
    return row.record<Workspace>();
}

Project project_from_row(const db::Row& row) {
    return row.record<Project>();
}

Workspace workspace_by_id(const db::Pool& pool, const Uuid& workspace_id) {
    auto row =
        pool.query_opt("select id, organization_id, name, root_path from workspaces where id = $1",
                       {workspace_id});
    if (!row) throw db::no_rows_error();
    return workspace_from_row(*row);
}

Project project_by_id(const db::Pool& pool, const Uuid& project_id) {
    auto row = pool.query_opt(
        std::string("select ") + kProjectColumns + " from projects where id = $1", {project_id});
    if (!row) throw db::no_rows_error();
    return project_from_row(*row);
}

std::vector<Project> workspace_spaces(const db::Pool& pool, const Uuid& workspace_id) {
    std::vector<Project> out;
    for (const auto& row :
         pool.query(std::string("select ") + kProjectColumns +
                        " from projects where workspace_id = $1 order by created_at",
                    {workspace_id}))
        out.push_back(project_from_row(row));
    return out;
}

std::vector<Workspace> workspaces_of_org(const db::Pool& pool, const Uuid& organization_id) {
    std::vector<Workspace> out;
    for (const auto& row : pool.query("select id, organization_id, name, root_path from workspaces "
                                      "where organization_id = $1 order by created_at",
                                      {organization_id}))
        out.push_back(workspace_from_row(row));
    return out;
}

std::optional<Workspace> oldest_workspace_of_org(const db::Pool& pool,
                                                 const Uuid& organization_id) {
    auto all = workspaces_of_org(pool, organization_id);
    if (all.empty()) return std::nullopt;
    return std::move(all.front());
}

std::optional<std::string> workspace_workos_org_id(const db::Pool& pool, const Uuid& workspace_id) {
    auto row = pool.query_opt(
        "select o.workos_org_id from workspaces w join organizations o on o.id = "
        "w.organization_id where w.id = $1",
        {workspace_id});
    if (!row) return std::nullopt;
    return row->opt_text("workos_org_id");
}

void set_project_space_kind(const db::Pool& pool, const Uuid& project_id,
                            const std::string& space_kind, const std::optional<Uuid>& team_id) {
    pool.execute("update projects set space_kind = $2, team_id = $3 where id = $1",
                 {project_id, space_kind, team_id});
}

std::optional<Organization> organization_by_workos_id(const db::Pool& pool,
                                                      const std::string& workos_org_id) {
    auto row =
        pool.query_opt("select id, workos_org_id, name from organizations where workos_org_id = $1",
                       {workos_org_id});
    if (!row) return std::nullopt;
    return organization_from_row(*row);
}

Organization upsert_organization(const db::Pool& pool, const std::string& workos_org_id,
                                 const std::string& name) {
    return organization_from_row(pool.query_one(
        "insert into organizations (workos_org_id, name) values ($1, $2) on conflict "
        "(workos_org_id) do update set name = case when excluded.name = excluded.workos_org_id "
        "then organizations.name else excluded.name end returning id, workos_org_id, name",
        {workos_org_id, name}));
}

Uuid org_workspace_id(const db::Pool& pool, const std::string& workos_org_id) {
    auto row = pool.query_opt(
        "select w.id from workspaces w join organizations o on o.id = w.organization_id "
        "where o.workos_org_id = $1 order by w.created_at limit 1",
        {workos_org_id});
    if (!row) throw Error("no local workspace for the session's organization");
    return row->uuid("id");
}

Uuid session_workspace_id(cloud::SessionAccess& access, const db::Pool& pool) {
    auto org = cloud::current_org_id(access);
    if (!org) throw Error("no organization-scoped session");
    return org_workspace_id(pool, *org);
}

bool is_plain_folder_name(std::string_view name) {
    if (name.empty() || name == "." || name == ".." || name.size() > 255) return false;
    if (name.find_first_of(std::string_view("/\\\0", 3)) != std::string_view::npos) return false;
    return text::to_lower(name) != ".git";
}

std::filesystem::path child_folder(const std::filesystem::path& parent, std::string_view name) {
    if (!is_plain_folder_name(name)) throw Error("not a plain folder name: " + std::string(name));
    return parent / std::filesystem::path(std::string(name));
}

std::filesystem::path space_folder(std::string_view workspace_root,
                                   const std::optional<std::string>& root_path,
                                   std::string_view slug, const Uuid& space_id) {
    if (root_path && !root_path->empty()) return std::filesystem::path(*root_path);
    // The slug names one folder of the workspace root, never a path.
    if (!is_plain_folder_name(slug))
        throw Error("project " + space_id.hyphenated() + " has no usable folder name");
    return std::filesystem::path(workspace_root) / std::filesystem::path(std::string(slug));
}

ProjectWithFolder project_with_folder(const db::Pool& pool, const Uuid& project_id) {
    auto project = project_by_id(pool, project_id);
    auto workspace = workspace_by_id(pool, project.workspace_id);
    // An empty `root_path` is used as it stands here (unlike `project_for_path`).
    std::filesystem::path folder =
        project.root_path
            ? std::filesystem::path(*project.root_path)
            : space_folder(workspace.root_path, std::nullopt, project.slug, project.id);
    return {std::move(project), std::move(workspace), std::move(folder)};
}

namespace {

// Components of a path text across its Windows spellings (see `relative_under`).
std::vector<std::string> path_components(std::string_view path) {
    std::string text = text::utf8_lossy(path);
    for (auto& c : text)
        if (c == '\\') c = '/';
    if (text.rfind("//?/", 0) == 0) text.erase(0, 4);
    bool single_root = text.size() >= 1 && text[0] == '/' && !(text.size() >= 2 && text[1] == '/');
    std::vector<std::string> parts;
    for (auto& part : text::split(text, '/'))
        if (!part.empty() && part != ".") parts.push_back(part);
    if (single_root && !parts.empty() && parts[0].size() == 1 &&
        std::isalpha(static_cast<unsigned char>(parts[0][0])))
        parts[0] += ':';
    return parts;
}

}  // namespace

std::optional<std::pair<std::size_t, std::string>> relative_under(std::string_view base,
                                                                  std::string_view target) {
    auto b = path_components(base);
    auto t = path_components(target);
    if (b.empty() || b.size() >= t.size()) return std::nullopt;
    for (std::size_t i = 0; i < b.size(); ++i)
        if (text::to_lower(b[i]) != text::to_lower(t[i])) return std::nullopt;
    std::string rest;
    for (std::size_t i = b.size(); i < t.size(); ++i) {
        if (t[i] == "..") return std::nullopt;
        if (!rest.empty()) rest += '/';
        rest += t[i];
    }
    return std::make_pair(b.size(), rest);
}

std::optional<std::pair<Uuid, std::string>> project_for_path(const db::Pool& pool,
                                                             std::string_view path) {
    std::optional<std::pair<Uuid, std::string>> kept;
    std::size_t kept_depth = 0;
    for (const auto& row : pool.query(
             "select p.id, p.root_path, p.slug, w.root_path as workspace_root from projects p "
             "join workspaces w on w.id = p.workspace_id")) {
        auto own = row.opt_text("root_path");
        std::string folder;
        if (own && !own->empty()) {
            folder = *own;
        } else {
            auto slug = row.text("slug");
            // A slug that is not one folder name names no folder a file could be in.
            if (!is_plain_folder_name(slug)) continue;
            folder = (std::filesystem::path(row.text("workspace_root")) / slug).string();
        }
        auto match = relative_under(folder, path);
        if (match && match->first > kept_depth) {
            kept_depth = match->first;
            kept = std::make_pair(row.uuid("id"), std::move(match->second));
        }
    }
    return kept;
}

std::filesystem::path space_folder(const Workspace& workspace, const Project& space) {
    return space_folder(workspace.root_path, space.root_path, space.slug, space.id);
}

}  // namespace halvo::spaces
