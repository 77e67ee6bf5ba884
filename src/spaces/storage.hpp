// Where a home project's files live on this machine: its storage Space and that Space's folder,
// and the Personal Space that serves as storage when nobody is signed in.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/ids.hpp"
#include "db/pool.hpp"

namespace halvo::spaces {

// A resolved storage Space: its folder on this machine (never the home project's own sub-folder),
// its `projects` id and name.
struct ProjectStorage {
    std::filesystem::path folder;
    Uuid space_id;
    std::string space_name;
};

// `resolve_home_project_storage`: the storage Space of a home project. Fails with one of the user
// texts, each with the home project's name in its quotes (lost access; channel not bound; no Space
// anchored; roster refresh failed; Space still missing after the refresh):
// - You no longer have access to "{}". Your local files are untouched.
// - Storage for "{}" isn't ready yet. Kaddis couldn't finish setting it up. Try again in a moment.
// - Storage for "{}" has no space anchored yet. Try again in a moment.
// - Storage for "{}" couldn't be set up on this machine. Check your connection and try again.
// - Storage for "{}" isn't available on this machine yet. Try again in a moment.
// or with a database or session-store failure. An unknown home project fails with the database
// layer's row-not-found error.
struct StorageServices;
ProjectStorage resolve_home_project_storage(const db::Pool& pool, const StorageServices& services,
                                            const Uuid& home_project_id);

// `personal_space_storage`: the Personal Space to store into for the workspace: the signed-in
// person's own one when it is here; otherwise, when no more than one person keeps a Personal in the
// workspace (none besides the signed-in person, when somebody is signed in), the row named
// "Personal" with slug "personal", made (with its folder and repository) when missing. Fails with
// "sign in to use your Personal space" when whose Personal to use cannot be told, and with
// database, session-store and file-system errors.
ProjectStorage personal_space_storage(const db::Pool& pool, const Uuid& workspace_id);

// `anchored_space_of_channel`: the Space a cloud project channel is anchored to, from
// `channel_cache.space_project_id`; none for a missing row, a null or a text that is not a UUID.
std::optional<Uuid> anchored_space_of_channel(const db::Pool& pool, const Uuid& channel_id);

// What the resolver asks of the modules that talk to the cloud: app builds them once and keeps them
// in the application context; a caller passes them in. A service that is not set counts as failing:
// a missing channel bind gives the not-ready text, a missing roster refresh the could-not-be-set-up
// text, a missing visibility filter shows nothing.
struct StorageServices {
    // `bind_project_channel` with the heal flag set: the id of the home project's bound cloud
    // channel. Its error carries a cloud error record with status 403 when the cloud refuses it.
    std::function<Uuid(const db::Pool&, const Uuid& home_project_id)> bind_project_channel;
    // `refresh_space_roster`: true when the account's Spaces hold that Space (hyphenated id) and
    // its row is now here; false when they do not or nobody is signed in.
    std::function<bool(const db::Pool&, const std::string& space_id, const Uuid& workspace_id)>
        refresh_space_roster;
    // `visible_home_projects`: the ids among those given that the signed-in person may see.
    std::function<std::vector<Uuid>(const db::Pool&, const std::vector<Uuid>& home_project_ids)>
        visible_home_projects;
};
// The services held, or none (every service failing) when there are none.
const StorageServices& services_or_none(const std::shared_ptr<StorageServices>& services);

}  // namespace halvo::spaces
