// The Space lookup of a path: one fixed statement per kind, the path and ids bound as parameters.
#include "wiki/space_lookup.hpp"

namespace halvo::wiki {

HeldPathKind held_path_kind(std::string_view target_kind) {
    return target_kind == "doc" ? HeldPathKind::Document : HeldPathKind::Collection;
}

std::optional<std::pair<Uuid, std::string>> find_space_holding_path(
    HeldPathKind kind, const std::string& rel_path, const db::Pool& pool, const Uuid& workspace_id,
    const std::optional<Uuid>& space_id) {
    static constexpr const char* kInPages =
        "select t.project_id from pages t join projects pr on pr.id = t.project_id where "
        "pr.workspace_id = $1 and t.rel_path = $2 and ($3::uuid is null or t.project_id = $3) "
        "limit 1";
    static constexpr const char* kInCollections =
        "select t.project_id from collections t join projects pr on pr.id = t.project_id where "
        "pr.workspace_id = $1 and t.rel_path = $2 and ($3::uuid is null or t.project_id = $3) "
        "limit 1";
    auto row = pool.query_opt(kind == HeldPathKind::Document ? kInPages : kInCollections,
                              {workspace_id, rel_path, space_id});
    if (!row) return std::nullopt;
    return std::make_pair(row->uuid("project_id"), rel_path);
}

}  // namespace halvo::wiki
