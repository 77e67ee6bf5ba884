// The cloud identity under which the task commands address a home project.
#pragma once

#include <string>

#include "core/ids.hpp"
#include "db/pool.hpp"
#include "spaces/storage.hpp"

namespace halvo::tasks {

struct TaskProjectIdentity {
    std::string project_uid;
    Uuid space_id;  // the home project's storage Space
    std::string name;
};

// `task_project_identity`: the home project's uid, storage Space and name. Refuses a home project
// whose storage Space is not a registered Space (no row, or a null `space_kind`) with "Share this
// project with your workspace to use tasks." in the user's language; otherwise fails with the
// display text of the failing step (the storage resolver's texts among them).
TaskProjectIdentity task_project_identity(const db::Pool& pool,
                                          const spaces::StorageServices& storage_services,
                                          const Uuid& home_project_id);

}  // namespace halvo::tasks
