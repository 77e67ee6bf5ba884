// The path-name composition commit: a Space repository's branch rewritten in one commit so that
// every path takes its composed (NFC) spelling, with the versions whose spellings fold together
// kept as conflicted copies; and the one-line summary of such a pass.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/ids.hpp"

namespace halvo::pathfix {

struct ConvergeReport {
    std::vector<std::pair<std::string, std::string>> composed;
    std::vector<std::string> collisions;
    std::vector<std::string> long_paths;
    std::vector<std::pair<std::string, std::string>> shortened;
    std::optional<std::string> new_head;
    bool operator==(const ConvergeReport&) const = default;
};

// `compose_path_names`: blocking; holds no lock of its own (the caller holds the Space's
// repository lock). An empty report when the folder holds no repository, HEAD is unborn or not a
// branch, or the branch is at a head already found converged. Throws the repository and disk
// errors, "the index does not match HEAD; leaving the path converge to the next pass", and "local
// history moved during the path converge; retrying next pass" (the index then holds the branch's
// current tree). A colliding version is never written over an existing file.
ConvergeReport compose_path_names(const std::filesystem::path& space_folder, const Uuid& space,
                                  const std::string& author_name, const std::string& author_email);

// `remember_converged_head`: the head at which the Space was last found with nothing to do.
void remember_converged_head(const Uuid& space, const std::string& head);

// `converge_summary`: "compose 3 path names, keep 2 colliding versions alongside them", or
// "nothing to compose".
std::string converge_summary(const ConvergeReport& report);

// The path is too long for the shared Space: over 240 UTF-16 units, or a name over 255 bytes.
bool too_long(std::string_view path);

}  // namespace halvo::pathfix
