// Whose Personal Space is whose: the signed-in person's Personal in a workspace, owners recorded
// from facts, the parked Personals of other people and the Personal facts told to agent sessions.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/ids.hpp"
#include "db/pool.hpp"
#include "spaces/workspaces.hpp"

namespace halvo::spaces {

// The retirement reason of another person's Personal while they are not signed in here.
inline constexpr const char* kOtherAccount = "other-account";

// `signed_in_is_sole_identity`: `is_sole_identity` of the signed-in person; false when nobody is
// signed in or anything fails.
bool signed_in_is_sole_identity(const db::Pool& pool);

// `find_own_personal`: the person's Personal row of the workspace: one they own or, while they are
// the sole identity, an unowned row of kind or slug "personal". Of several: kind "personal" first,
// then slug "personal", then the oldest. Parked rows are found too. `space_access` is not read.
std::optional<Project> find_own_personal(const db::Pool& pool, const std::string& person,
                                         const Uuid& workspace_id);
// `find_own_personal_strict`: the same, only rows of kind "personal", the oldest first.
std::optional<Project> find_own_personal_strict(const db::Pool& pool, const std::string& person,
                                                const Uuid& workspace_id);

// `signed_in_personal` (also spelled `find_personal_space`): `find_own_personal_strict` for the
// signed-in person; none when nobody is signed in. Throws the session store's or database's error.
std::optional<Project> signed_in_personal(const db::Pool& pool, const Uuid& workspace_id);
std::optional<Project> find_personal_space(const db::Pool& pool, const Uuid& workspace_id);

// `project_owned_by`: the row exists and its owner is the person (byte comparison).
bool project_owned_by(const db::Pool& pool, const std::string& person, const Uuid& project_id);

// `set_project_owner`: records the person as the row's owner and lifts an "other-account" parking
// (other retirements stay). Writes nothing, logging one info line, when the signed-in person is no
// longer `person`. Throws the session store's or database's error.
void set_project_owner(const db::Pool& pool, const std::string& person, const Uuid& project_id);

// `parked_personal_slugs`: slugs of the workspace's rows parked as "other-account" that live in
// the workspace folder, ascending.
std::vector<std::string> parked_personal_slugs(const db::Pool& pool, const Uuid& workspace_id);

struct PersonalSpaceFacts {
    std::optional<std::string> own_slug;
    std::vector<std::string> parked_slugs;
    std::optional<std::string> desk_index;
};
// `personal_space_facts`: what an agent session is told about Personals; never fails.
PersonalSpaceFacts personal_space_facts(const db::Pool& pool, const Uuid& workspace_id);

// `resolve_personal_space`: the Personal agent folder, `.agents/orb` in the folder of the signed-in
// person's Personal Space. Fails with "Your Personal space is not on this computer yet. Open Kaddis
// once to bring it here." when there is no such Space here, or with the failing lookup's error.
// Creates nothing.
std::filesystem::path resolve_personal_space(const db::Pool& pool, const Uuid& workspace_id);

}  // namespace halvo::spaces
