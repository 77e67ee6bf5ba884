// The shared skill library heal: the library folders of a Space repository put back to the origin
// head's version in one commit, the user's changed skills and files saved in the Personal Space
// first, the branch moved only where the heal began.
#pragma once

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "skills/collect.hpp"

namespace halvo::skills {

struct SkillLibraryPolicy {
    std::set<std::string> spared_skills;
    bool keep_all_edits = false;
    bool keep_new_and_spared = false;
};

struct LibraryHealOutcome {
    std::vector<CollectedSkill> saved_skills;
    std::vector<std::string> put_back;
    bool operator==(const LibraryHealOutcome&) const = default;
};

// `heal_skill_library`: blocking; the caller holds the Space's repository lock. Nothing is saved,
// deleted or put back through a link (an item whose path in the Space passes one is left as it
// is); saved copies never replace a file (a free numbered name instead, bounded); any failure after
// the index was written puts the index back to the branch's current tree. Throws "unnamed HEAD",
// "the index does not match HEAD; leaving the library heal to the next pass", "save your version
// of {}", "put back {}", "local history moved during the library heal; retrying next pass" and the
// repository and file errors.
LibraryHealOutcome heal_skill_library(const std::filesystem::path& space_folder,
                                      const std::filesystem::path& personal_agent_folder,
                                      const SkillLibraryPolicy& policy,
                                      const std::string& author_name,
                                      const std::string& author_email);

}  // namespace halvo::skills
