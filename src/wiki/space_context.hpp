// The Space a document command works in and the person it acts for: the Space and workspace rows
// with the Space folder, read afresh on every call, and the local person.
#pragma once

#include <filesystem>
#include <string>

#include "core/ids.hpp"
#include "db/pool.hpp"
#include "identity/identity.hpp"
#include "spaces/workspaces.hpp"

namespace halvo::wiki {

struct SpaceContext {
    spaces::Workspace workspace;
    spaces::Project space;
    std::filesystem::path folder;
};

// `require_local_identity`: the signed-in person's `users` row, else the oldest; without one
// "no local identity — log in / complete onboarding first". Session store errors pass unchanged.
identity::LocalUser require_local_identity(const db::Pool& pool);

// `load_space_context`: the Space row, its workspace row (read also when the Space has a folder of
// its own) and the Space folder. An unknown Space or workspace fails with the database's "no
// rows returned by a query that expected to return at least one row". Nothing is cached.
SpaceContext load_space_context(const db::Pool& pool, const Uuid& space_id);
// `load_space_folder`: the folder alone.
std::filesystem::path load_space_folder(const db::Pool& pool, const Uuid& space_id);
// `space_folder_text`: the folder as text (invalid UTF-8 replaced by U+FFFD).
std::string space_folder_text(const db::Pool& pool, const Uuid& space_id);

// The index path of a Space file: the Space's slug, "/" and the Space-relative path.
std::string index_path(const SpaceContext& ctx, const std::string& rel_path);

}  // namespace halvo::wiki
