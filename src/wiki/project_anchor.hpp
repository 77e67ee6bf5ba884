// The project anchor: `.halvo/project.json` inside a home project's folder, naming the project by
// its durable identity so that the folder is recognised whatever its name.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "core/record.hpp"

namespace halvo::wiki {

struct ProjectAnchor {
    std::string project_uid;
    std::string name;
};
HALVO_RECORD(ProjectAnchor, HALVO_F("project_uid", project_uid), HALVO_F("name", name).dflt())

// The anchor of the folder; nothing when it is missing, unreadable (a warning is logged) or names
// no identity (blank `project_uid`, also logged). The folder itself may be reached through a link;
// the anchor file and `.halvo` are never. Never throws.
std::optional<ProjectAnchor> read_project_anchor(const std::filesystem::path& folder);

// Stamps the folder with the identity and name; leaves the file alone when it already holds
// exactly these. Throws "cannot anchor {}: the folder does not exist", or the write's error.
void write_project_anchor(const std::filesystem::path& folder, const std::string& project_uid,
                          const std::string& name);

}  // namespace halvo::wiki
