// The Personal Space bring-up: the signed-in person's Personal of a workspace found here, brought
// from the cloud's Space listing, or minted with its folder and repository; and the two cloud
// requests about the account's Spaces and organisation that it and the organisation commands use.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "cloud/session.hpp"
#include "core/ids.hpp"
#include "db/pool.hpp"
#include "records/org.hpp"
#include "spaces/workspaces.hpp"

namespace halvo::spaces {

// `fetch_cloud_spaces`: the Spaces the cloud's `/spaces` offers the signed-in account, in its
// order. A status outside 2xx fails with "cloud /spaces returned {status}: {body}".
std::vector<records::Space> fetch_cloud_spaces(cloud::SessionAccess& access);
// `fetch_my_organization`: the organisation of the signed-in session ("/me/organization"); none
// for a JSON null. A status outside 2xx fails like `fetch_cloud_spaces`.
std::optional<records::Org> fetch_my_organization(cloud::SessionAccess& access);

// `cloud_personal_space`: the first Space of kind "personal" in the cloud's listing; none when
// there is none or the listing fails (one debug line). Never fails.
std::optional<records::Space> cloud_personal_space(cloud::SessionAccess& access);

// `apply_space_roster`: makes one cloud Space present in the workspace (its row keyed by the Space
// id, folder and repository) and, for a Personal with a person given, records that person as its
// owner. The least form: a new row takes a free folder name from the Space's name, an existing
// row has its name, kind and team brought in line.
void apply_space_roster(const Uuid& workspace_id, const std::optional<std::string>& person,
                        const db::Pool& pool, const records::Space& space);

// `bring_personal_space`: takes the Personal lock and runs `bring_personal_space_locked`.
std::optional<Project> bring_personal_space(cloud::SessionAccess& access, const db::Pool& pool,
                                            const Uuid& workspace_id);
// `bring_personal_space_locked`: find, bring or mint the signed-in person's Personal; none only
// when nobody is signed in. Fails with "the signed-in person changed while their Personal was
// being resolved", "the cloud named a non-uuid Personal {}", or the error of a session, database,
// folder or repository step. The caller holds the Personal lock.
std::optional<Project> bring_personal_space_locked(cloud::SessionAccess& access,
                                                   const db::Pool& pool, const Uuid& workspace_id);

// A free folder name in the workspace: `first`, else `first` + "-" + 8 hexadecimal digits of a
// fresh UUID, checked against the workspace's slugs and the disk (links not followed), at most 100
// checks, after which the last candidate is used unchecked.
std::string free_space_slug(const db::Pool& pool, const Workspace& workspace,
                            const std::string& first);

}  // namespace halvo::spaces
