// The git repository of a Space folder: made when missing, with HEAD on `main`, and its two pinned
// settings (`core.longpaths` true, `core.symlinks` false) in the repository's own configuration.
#pragma once

#include <filesystem>
#include <string>

namespace halvo::spaces {

// `set_repo_config_pins`: opens the repository whose working folder is exactly `folder` (no search
// of parent folders) or initialises one there (creating missing folders), then pins both settings;
// pin failures are dropped. Serialised per folder path within the process. Fails only with the
// first initialisation error, libgit2's message unchanged. Blocking.
void set_repo_config_pins(const std::filesystem::path& folder);

// The key under which a folder's lock is kept: separators of either kind, repeated separators and
// "." components make no difference; letter case does.
std::string folder_lock_key(const std::filesystem::path& folder);

}  // namespace halvo::spaces
