// Copying skills into a skills folder: a folder holding a SKILL.md (or each sub-folder that holds
// one) copied under a free folder name, never through a link and never over a file.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace halvo::skills {

struct CollectedSkill {
    std::string name;
    std::filesystem::path folder;
    bool operator==(const CollectedSkill&) const = default;
};

// `collect_skill_folders`: `source` itself when it holds a SKILL.md, else each of its sub-folders
// that does, copied into `dest_skills` under the preferred name (the skill's own `name:` for a
// sub-folder), else name-2, name-3, ... (bounded; then an error). Links inside are not copied.
// Throws "no SKILL.md found — pick a skill folder (with a SKILL.md) or a folder/zip of skills",
// "could not derive a skill name — add a `name:` to the SKILL.md or rename the folder", "invalid
// skill name: {}" and the file errors of the copy.
std::vector<CollectedSkill> collect_skill_folders(const std::filesystem::path& source,
                                                  const std::filesystem::path& dest_skills,
                                                  const std::string& preferred_name);

// A copy of the folder open at `from` into the new folder `to` (created here: it must not exist).
// Regular files are written create-only; links and special files are left out.
void copy_folder_no_links(int from, const std::filesystem::path& to);

}  // namespace halvo::skills
