// Project rows, Space folders and file-index lookups for the schemes, from the local index.
#include "schemes/db_space_directory.hpp"

#include "core/error.hpp"
#include "spaces/workspaces.hpp"

namespace halvo::schemes {
namespace {

Error project_missing(const Uuid& project) {
    return Error("project " + project.str() + " not found");
}

}  // namespace

std::string DbSpaceDirectory::project_root(const Uuid& project) {
    auto row = pool_.query_opt(
        "select p.root_path, p.slug, w.root_path as workspace_root from projects p join workspaces "
        "w on w.id = p.workspace_id where p.id = $1",
        {project});
    if (!row) throw project_missing(project);
    return spaces::space_folder(row->text("workspace_root"), row->opt_text("root_path"),
                                row->text("slug"), project)
        .string();
}

std::string DbSpaceDirectory::project_space_kind(const Uuid& project) {
    auto row = pool_.query_opt("select space_kind from projects where id = $1", {project});
    if (!row) throw project_missing(project);
    return row->opt_text("space_kind").value_or("");
}

bool DbSpaceDirectory::space_remote_kind(const Uuid& project) {
    auto row = pool_.query_opt("select remote_kind from projects where id = $1", {project});
    if (!row) throw project_missing(project);
    return row->text("remote_kind") == "halvo";
}

std::optional<bool> DbSpaceDirectory::indexed_file_local_only(const Uuid& project,
                                                              const std::string& rel_path) {
    // The key form of the generated column rel_path_key.
    auto row = pool_.query_opt(
        "select local_only from files where project_id = $1 and rel_path_key = "
        "lower(normalize($2::text, NFC) "
        "collate \"pg_c_utf8\")",
        {project, rel_path});
    if (!row) return std::nullopt;
    return row->boolean("local_only");
}

bool DbSpaceDirectory::access_lost(const Uuid& project) {
    auto row = pool_.query_opt(
        "select access_lost_at is not null as lost from projects where id = $1", {project});
    if (!row) throw project_missing(project);
    return row->boolean("lost");
}

}  // namespace halvo::schemes
