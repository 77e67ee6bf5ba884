// The git repository of a Space folder: made when missing, with HEAD on `main`, and its two pinned
// settings (`core.longpaths` true, `core.symlinks` false) in the repository's own configuration.
#pragma once

#include <filesystem>
#include <string>

#include "git/handles.hpp"

namespace halvo::git {

// `set_repo_config_pins`: opens the repository whose working folder is exactly `folder` (no search
// of parent folders) or initialises one there (creating missing folders), then pins both settings;
// pin failures are dropped. Serialised per folder path within the process. Fails only with the
// first initialisation error, libgit2's message unchanged. Blocking.
void set_repo_config_pins(const std::filesystem::path& folder);

// `pin_long_paths` / `pin_no_symlinks`: one pin each on an open repository; nothing is written when
// the configuration already holds the value. Errors carry "open repo config to pin ..." or
// "pin ... on the Space repo" around libgit2's.
void pin_long_paths(const Repository& repo);
void pin_no_symlinks(const Repository& repo);
// `core_symlinks_off`: the configuration holds `core.symlinks` and it reads false.
bool core_symlinks_off(const Repository& repo);

// The key under which a folder's bring-up lock is kept: separators of either kind, repeated
// separators and "." components make no difference; letter case does.
std::string folder_lock_key(const std::filesystem::path& folder);

}  // namespace halvo::git
