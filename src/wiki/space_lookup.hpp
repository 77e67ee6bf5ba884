// Which Space of a workspace holds an indexed document or collection at a Space-relative path:
// what an agent's request to show a path needs when it does not name the Space.
#pragma once

#include <optional>
#include <string>
#include <utility>

#include "core/ids.hpp"
#include "db/pool.hpp"

namespace halvo::wiki {

// The two lookups; the caller picks one, never the statement text itself.
enum class HeldPathKind { Document, Collection };

// The kind a navigation target names: "doc" is a document, anything else a collection.
HeldPathKind held_path_kind(std::string_view target_kind);

// `find_space_holding_path`: (Space id, the path unchanged) of a Space of `workspace_id` (only
// `space_id` when given) with a `pages` or `collections` row at exactly `rel_path`; none without
// one. Which Space answers when several hold the path is not defined. Throws the database error.
std::optional<std::pair<Uuid, std::string>> find_space_holding_path(
    HeldPathKind kind, const std::string& rel_path, const db::Pool& pool, const Uuid& workspace_id,
    const std::optional<Uuid>& space_id);

}  // namespace halvo::wiki
