// The signed-in person's Personal Space in a workspace and the Personal agent folder inside it.
#pragma once

#include <filesystem>
#include <optional>

#include "core/ids.hpp"
#include "db/pool.hpp"
#include "spaces/workspaces.hpp"

namespace halvo::spaces {

// `find_personal_space`: the oldest Space of kind "personal" in the workspace that the signed-in
// person owns, or that nobody owns while it looks Personal (kind or slug "personal") and the person
// is the only one who has signed in on this computer. None when nobody is signed in. `space_access`
// is not read. Throws the session store's or the database's error.
std::optional<Project> find_personal_space(const db::Pool& pool, const Uuid& workspace_id);

// `resolve_personal_space`: the Personal agent folder, `.agents/orb` in the folder of the signed-in
// person's Personal Space. Fails with "Your Personal space is not on this computer yet. Open Kaddis
// once to bring it here." when there is no such Space here, or with the failing lookup's error.
// Creates nothing.
std::filesystem::path resolve_personal_space(const db::Pool& pool, const Uuid& workspace_id);

}  // namespace halvo::spaces
