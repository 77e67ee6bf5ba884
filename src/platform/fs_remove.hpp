// The recursive delete below a root folder that never follows a link: a link is removed itself,
// never what it points at, and a link on the way to the folder stops the delete.
#pragma once

#include <filesystem>

namespace halvo::platform {

enum class RemoveTreeResult { Removed, Missing, BehindLink };

// Removes root/rel with everything below it. Every folder is opened with O_NOFOLLOW relative to
// its parent's descriptor, so a folder swapped for a link meanwhile is unlinked, not entered.
// Missing: nothing was there. BehindLink: a component before the last is a link (or not a
// folder), and nothing is removed. `rel` must be relative, without "." or "..". Other failures
// throw halvo::Error with the system's text and the path (part of the tree may be gone then).
RemoveTreeResult remove_tree_beneath(const std::filesystem::path& root,
                                     const std::filesystem::path& rel);

// Removes the single entry root/rel (a file, or a link itself), reached without following a link;
// a folder is refused with the system's "Is a directory". The same answers as remove_tree_beneath.
RemoveTreeResult remove_file_beneath(const std::filesystem::path& root,
                                     const std::filesystem::path& rel);

}  // namespace halvo::platform
