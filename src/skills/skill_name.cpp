// Reads a skill's name from the YAML front matter of its SKILL.md with the shared YAML reader:
// only the top-level mapping's `name` is looked at, and only a string value names the skill.
#include "skills/skill_name.hpp"

#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

#include "core/error.hpp"
#include "core/yaml.hpp"

namespace halvo::skills {

namespace {

std::string_view strip_cr(std::string_view line) {
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    return line;
}

}  // namespace

std::optional<std::string> front_matter_text(std::string_view md) {
    if (md.substr(0, 3) == "\xEF\xBB\xBF") md.remove_prefix(3);
    auto end = md.find('\n');
    if (end == std::string_view::npos || strip_cr(md.substr(0, end)) != "---") return std::nullopt;
    std::string out;
    bool first = true;
    for (std::size_t start = end + 1; start <= md.size();) {
        end = md.find('\n', start);
        const bool last = end == std::string_view::npos;
        const std::string_view line =
            strip_cr(md.substr(start, last ? md.size() - start : end - start));
        if (line == "---") return out;
        if (!first) out += '\n';
        out += line;
        first = false;
        if (last) break;
        start = end + 1;
    }
    return std::nullopt;
}

std::optional<std::string> skill_name_from_text(std::string_view skill_md) {
    const auto fm = front_matter_text(skill_md);
    if (!fm) return std::nullopt;
    nlohmann::json v;
    try {
        yaml::read_value(*fm, v);
    } catch (const Error&) {
        return std::nullopt;  // not valid YAML, or a key given twice
    }
    if (!v.is_object()) return std::nullopt;
    const auto it = v.find("name");
    if (it == v.end() || !it->is_string() || it->get_ref<const std::string&>().empty())
        return std::nullopt;
    return it->get<std::string>();
}

std::optional<std::string> skill_folder_name(const std::filesystem::path& folder) {
    std::ifstream in(folder / "SKILL.md", std::ios::binary);
    if (!in) return std::nullopt;
    std::ostringstream text;
    text << in.rdbuf();
    if (in.bad()) return std::nullopt;
    return skill_name_from_text(text.str());
}

}  // namespace halvo::skills
