// Reads a skill's name from the YAML front matter of its SKILL.md with libyaml's event parser:
// only the top-level mapping's `name` is looked at, and only a string value names the skill.
#include "records/skill_name.hpp"

#include <yaml.h>

#include <fstream>
#include <set>
#include <sstream>

namespace halvo::records {

namespace {

std::string_view strip_cr(std::string_view line) {
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    return line;
}

bool all_of(std::string_view s, std::string_view allowed) {
    return !s.empty() && s.find_first_not_of(allowed) == std::string_view::npos;
}

// A plain scalar that the core schema reads as null, a boolean or a number is no string.
bool plain_is_string(std::string_view s) {
    static const std::set<std::string_view> words = {
        "",      "~",     "null",  "Null",  "NULL", "true", "True",  "TRUE",
        "false", "False", "FALSE", ".inf",  ".Inf", ".INF", "+.inf", "+.Inf",
        "+.INF", "-.inf", "-.Inf", "-.INF", ".nan", ".NaN", ".NAN"};
    if (words.count(s)) return false;
    if (s.size() > 2 && s[0] == '0' && s[1] == 'o' && all_of(s.substr(2), "01234567")) return false;
    if (s.size() > 2 && s[0] == '0' && s[1] == 'x' && all_of(s.substr(2), "0123456789abcdefABCDEF"))
        return false;
    std::string_view n = s;
    if (n[0] == '+' || n[0] == '-') n.remove_prefix(1);
    const auto exp = n.find_first_of("eE");
    std::string_view mantissa = n.substr(0, exp);
    if (exp != std::string_view::npos) {
        std::string_view e = n.substr(exp + 1);
        if (!e.empty() && (e[0] == '+' || e[0] == '-')) e.remove_prefix(1);
        if (!all_of(e, "0123456789")) return true;
    }
    const auto dot = mantissa.find('.');
    if (dot == std::string_view::npos) return !all_of(mantissa, "0123456789");
    const std::string_view whole = mantissa.substr(0, dot), frac = mantissa.substr(dot + 1);
    if (whole.empty()) return !all_of(frac, "0123456789");
    return !(all_of(whole, "0123456789") && (frac.empty() || all_of(frac, "0123456789")));
}

struct Parser {
    yaml_parser_t p;
    explicit Parser(std::string_view text) {
        yaml_parser_initialize(&p);
        yaml_parser_set_input_string(&p, reinterpret_cast<const unsigned char*>(text.data()),
                                     text.size());
    }
    ~Parser() { yaml_parser_delete(&p); }
    // The next event, or false on a syntax error or the end of the stream.
    bool next(yaml_event_t& e) {
        if (!yaml_parser_parse(&p, &e)) return false;
        return true;
    }
};

struct Event {
    yaml_event_t e{};
    ~Event() { yaml_event_delete(&e); }
};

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
    Parser parser(*fm);
    std::optional<std::string> name;
    std::set<std::string> keys;
    int depth = 0, documents = 0;
    bool top_is_map = false, expecting_key = true, value_of_name = false;
    // A node directly inside the top-level mapping: keys and values alternate.
    const auto top_node = [&](const yaml_event_t* scalar) -> bool {
        if (expecting_key) {
            if (!scalar) return false;  // a key that is no scalar
            std::string key(reinterpret_cast<const char*>(scalar->data.scalar.value),
                            scalar->data.scalar.length);
            if (!keys.insert(key).second) return false;  // a key given twice
            value_of_name = key == "name";
            expecting_key = false;
            return true;
        }
        expecting_key = true;
        if (!value_of_name || !scalar) return true;
        value_of_name = false;
        const std::string_view text(reinterpret_cast<const char*>(scalar->data.scalar.value),
                                    scalar->data.scalar.length);
        const auto* tag = reinterpret_cast<const char*>(scalar->data.scalar.tag);
        const bool is_string =
            tag ? std::string_view(tag) == "tag:yaml.org,2002:str"
                : scalar->data.scalar.style != YAML_PLAIN_SCALAR_STYLE || plain_is_string(text);
        name = is_string && !text.empty() ? std::optional<std::string>(text) : std::nullopt;
        return true;
    };
    for (;;) {
        Event ev;
        if (!parser.next(ev.e)) return std::nullopt;  // not valid YAML
        const auto type = ev.e.type;
        if (type == YAML_STREAM_END_EVENT) break;
        if (type == YAML_DOCUMENT_START_EVENT && ++documents > 1) return std::nullopt;
        if (type == YAML_MAPPING_START_EVENT || type == YAML_SEQUENCE_START_EVENT) {
            if (depth == 0)
                top_is_map = type == YAML_MAPPING_START_EVENT;
            else if (depth == 1 && top_is_map && !top_node(nullptr))
                return std::nullopt;
            ++depth;
        } else if (type == YAML_MAPPING_END_EVENT || type == YAML_SEQUENCE_END_EVENT) {
            --depth;
        } else if (type == YAML_SCALAR_EVENT || type == YAML_ALIAS_EVENT) {
            if (depth == 1 && top_is_map && !top_node(type == YAML_SCALAR_EVENT ? &ev.e : nullptr))
                return std::nullopt;
        }
    }
    return name;
}

std::optional<std::string> skill_folder_name(const std::filesystem::path& folder) {
    std::ifstream in(folder / "SKILL.md", std::ios::binary);
    if (!in) return std::nullopt;
    std::ostringstream text;
    text << in.rdbuf();
    if (in.bad()) return std::nullopt;
    return skill_name_from_text(text.str());
}

}  // namespace halvo::records
