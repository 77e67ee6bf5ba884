// Project agent records: the cloud's record of a home project's agent, and its configuration as
// the front end receives it (one `project_agent_cache` row).
#pragma once

#include <optional>
#include <string>

#include "core/record.hpp"

namespace halvo::records {

// Read, never written: a missing `name` or `hasAvatar` fails the read, a missing `activated` is
// false, unknown keys are ignored.
struct CloudProjectAgent {
    std::string name;
    bool has_avatar = false;
    std::optional<std::string> default_driver, default_model, default_mode, default_effort;
    bool activated = false;
};
HALVO_RECORD(CloudProjectAgent, HALVO_F("name", name), HALVO_F("hasAvatar", has_avatar),
             HALVO_F("defaultDriver", default_driver), HALVO_F("defaultModel", default_model),
             HALVO_F("defaultMode", default_mode), HALVO_F("defaultEffort", default_effort),
             HALVO_F("activated", activated).dflt())

// Every key is always written; an absent default is null.
struct ProjectAgentConfig {
    Uuid home_project_id;
    std::string name;
    bool has_avatar = false;
    std::optional<std::string> default_driver, default_model, default_mode, default_effort;
    bool activated = false;
};
HALVO_RECORD(ProjectAgentConfig,
             HALVO_F("homeProjectId", home_project_id).column("home_project_id"),
             HALVO_F("name", name), HALVO_F("hasAvatar", has_avatar).column("has_avatar"),
             HALVO_F("defaultDriver", default_driver).column("default_driver"),
             HALVO_F("defaultModel", default_model).column("default_model"),
             HALVO_F("defaultMode", default_mode).column("default_mode"),
             HALVO_F("defaultEffort", default_effort).column("default_effort"),
             HALVO_F("activated", activated))

}  // namespace halvo::records
