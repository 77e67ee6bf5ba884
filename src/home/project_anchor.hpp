// The project anchor: `.halvo/project.json` inside a home project's folder, naming the project by
// its durable identity so that the folder is recognised whatever its name.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "core/record.hpp"

namespace halvo::home {

// Kept here, below both the document tree (wiki) and the watcher, so that every reader of an anchor
// goes through this one reader (the split's hand-back once had its own `read_project_anchor_uid`).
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
// exactly these. Throws "cannot anchor {}: the folder does not exist", or the write's error. The
// file is replaced whole through a temporary sibling named by `anchor_temp_name`.
void write_project_anchor(const std::filesystem::path& folder, const std::string& project_uid,
                          const std::string& name);

// Removes the folder's anchor file when it is a regular file (never through a link); `.halvo` and
// the rest of it stay. A failed delete is logged. Never throws.
void clear_project_anchor(const std::filesystem::path& folder);

// A fresh name for the anchor's temporary sibling: hidden and ending in ".tmp", so the folder watch
// and the scans skip the half-written file.
std::string anchor_temp_name();

}  // namespace halvo::home
