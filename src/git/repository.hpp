// Opening and creating the repository of a Space folder: the repository whose working folder is
// exactly that folder (never one found by searching parent folders), new ones with HEAD on `main`.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "git/error.hpp"
#include "git/handles.hpp"

namespace halvo::git {

// The canonical branch of every Space repository.
inline constexpr const char* kMainRef = "refs/heads/main";

// Opens the repository whose working folder is `folder`, without searching parent folders. Fails
// with libgit2's error, or "{folder} is not a working folder" for a bare repository.
Repository open_exact(const std::filesystem::path& folder);
// The same, answering an empty handle instead of failing.
Repository try_open_exact(const std::filesystem::path& folder);

// Initialises a repository in `folder` (creating it and missing parents) with HEAD on `main`; other
// options are libgit2's defaults. An existing repository there is reopened, not replaced.
Repository init_on_main(const std::filesystem::path& folder);

// The repository's git folder (".git" of the working folder) and its working folder.
std::filesystem::path git_dir(const Repository& repo);
std::optional<std::filesystem::path> workdir(const Repository& repo);

// Object ids as 40 lower-case hexadecimal digits, and back (a bad text fails).
std::string oid_hex(const git_oid& id);
git_oid parse_oid(std::string_view hex);

// The commit HEAD points to; an empty handle when HEAD is unborn or cannot be read. A HEAD that
// reads but cannot be peeled to a commit fails.
Commit head_commit(const Repository& repo);
// The tree of HEAD's commit; an empty handle when HEAD cannot be read or peeled to a tree.
Tree head_tree(const Repository& repo);

}  // namespace halvo::git
