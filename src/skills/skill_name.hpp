// The name of a skill folder: the `name` of its SKILL.md front matter when that is a non-empty
// YAML string; otherwise none, and callers fall back to the folder name.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace halvo::skills {

// The front matter of a Markdown text: after an optional byte-order mark, a first line of
// exactly "---" and a later line of exactly "---" (LF or CR LF); the lines between, joined by LF.
std::optional<std::string> front_matter_text(std::string_view markdown);

// The skill's name from the text of its SKILL.md.
std::optional<std::string> skill_name_from_text(std::string_view skill_md);

// The skill's name from its folder; none when SKILL.md is missing or cannot be read.
std::optional<std::string> skill_folder_name(const std::filesystem::path& folder);

}  // namespace halvo::skills
