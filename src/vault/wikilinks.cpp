// Wikilink extraction with one compiled RE2 pattern, the loose key, and the five matching rules as
// linear passes (the reference that the map-based matcher is tested against).
#include "vault/wikilinks.hpp"

#include <re2/re2.h>

#include <algorithm>
#include <nlohmann/json.hpp>

#include "core/error.hpp"
#include "core/text.hpp"
#include "vault/front_matter.hpp"

namespace halvo::vault {
namespace {

const RE2& wikilink_regex() {
    // [\s\S] is any character, a line feed included; RE2 finds the same leftmost-first matches
    // as a backtracking engine for this pattern.
    static const RE2 re = [] {
        RE2::Options o;
        o.set_encoding(RE2::Options::EncodingLatin1);  // bytes: targets are cut at ASCII brackets
        o.set_dot_nl(true);
        o.set_log_errors(false);
        return RE2(R"(\[\[((?:\\[\s\S]|[^\\\]|])+)(?:\|[^\]]+)?\]\])", o);
    }();
    if (!re.ok()) throw Error("static regex");
    return re;
}

void find_links(std::string_view haystack, const std::string& context,
                const std::optional<std::string>& prop_key, std::vector<ExtractedLink>& out) {
    const RE2& re = wikilink_regex();
    re2::StringPiece input(haystack.data(), haystack.size());
    re2::StringPiece target;
    while (RE2::FindAndConsume(&input, re, &target)) {
        auto normalised = unescape_link_target(text::trim({target.data(), target.size()}));
        if (normalised.empty()) continue;
        out.push_back({std::move(normalised), context, prop_key});
    }
}

}  // namespace

std::string unescape_link_target(std::string_view t) {
    std::string out;
    out.reserve(t.size());
    for (std::size_t i = 0; i < t.size(); ++i) {
        if (t[i] == '\\' && i + 1 < t.size() && (t[i + 1] == '|' || t[i + 1] == '\\')) {
            out += t[++i];
        } else {
            out += t[i];
        }
    }
    return out;
}

std::vector<ExtractedLink> extract_wikilinks(std::string_view text) {
    std::vector<ExtractedLink> out;
    const std::string body = split_front_matter(text).body;
    std::string_view b = body;
    bool fenced = false;
    std::size_t start = 0;
    while (start < b.size()) {
        auto nl = b.find('\n', start);
        auto line = b.substr(start, nl == std::string_view::npos ? nl : nl - start);
        start = nl == std::string_view::npos ? b.size() : nl + 1;
        if (nl != std::string_view::npos && !line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        if (text::starts_with(text::trim_start(line), "```")) {
            fenced = !fenced;
            continue;
        }
        if (fenced || line.find("[[") == std::string_view::npos) continue;
        find_links(line, std::string(text::trim(line)), std::nullopt, out);
    }
    return out;
}

void collect_value_links(const std::string& key, const nlohmann::json& value,
                         std::vector<ExtractedLink>& out) {
    if (value.is_string()) {
        const auto& s = value.get_ref<const std::string&>();
        if (s.find("[[") == std::string::npos) return;
        find_links(s, key + ": " + std::string(text::trim(s)), key, out);
    } else if (value.is_array() || value.is_object()) {
        // Objects iterate in key order (sorted maps).
        for (const auto& item : value) collect_value_links(key, item, out);
    }
}

std::vector<ExtractedLink> extract_property_links(std::string_view text) {
    std::vector<ExtractedLink> out;
    const auto properties = doc_properties(text).second;
    for (auto it = properties.begin(); it != properties.end(); ++it)
        collect_value_links(it.key(), it.value(), out);
    return out;
}

std::vector<ExtractedLink> extract_all_links(std::string_view text) {
    auto links = extract_wikilinks(text);
    auto props = extract_property_links(text);
    links.insert(links.end(), std::make_move_iterator(props.begin()),
                 std::make_move_iterator(props.end()));
    return links;
}

std::string loose_link_key(std::string_view in) {
    const auto trimmed = text::trim(in);
    std::string out;
    out.reserve(trimmed.size());
    bool gap = false;
    for (char32_t c : text::decode_utf8(trimmed)) {
        if (c == U' ' || c == U'-' || c == U'_' || text::is_unicode_space(c)) {
            gap = true;
            continue;
        }
        if (gap && !out.empty()) out += ' ';
        gap = false;
        std::string one;
        text::append_utf8(one, c);
        out += text::to_lower(one);
    }
    return out;
}

namespace {

std::string strip_md(std::string s) {
    while (text::ends_with(s, ".md")) s.resize(s.size() - 3);
    return s;
}

std::string file_name_key(const std::string& rel_path) {
    const auto slash = rel_path.rfind('/');
    return text::to_lower(
        strip_md(slash == std::string::npos ? rel_path : rel_path.substr(slash + 1)));
}

struct Prepared {
    std::string key, loose;
};

bool rule(int n, const Prepared& t, const LinkTarget& p) {
    switch (n) {
        case 0:
            return p.title && text::to_lower(text::trim(*p.title)) == t.key;
        case 1:
            return std::any_of(p.aliases.begin(), p.aliases.end(), [&](const std::string& a) {
                return text::to_lower(text::trim(a)) == t.key;
            });
        case 2:
            return file_name_key(p.rel_path) == t.key;
        case 3:
            return text::ends_with(strip_md(text::to_lower(p.rel_path)), t.key);
        default:
            if (loose_link_key(p.title.value_or("")) == t.loose) return true;
            if (loose_link_key(file_name_key(p.rel_path)) == t.loose) return true;
            return std::any_of(p.aliases.begin(), p.aliases.end(),
                               [&](const std::string& a) { return loose_link_key(a) == t.loose; });
    }
}

std::optional<Prepared> prepare(std::string_view target) {
    Prepared t{text::to_lower(text::trim(target)), loose_link_key(target)};
    if (t.key.empty()) return std::nullopt;
    return t;
}

}  // namespace

std::vector<std::string> link_candidates_in_space(std::string_view target,
                                                  const std::vector<LinkTarget>& pages) {
    const auto t = prepare(target);
    if (!t) return {};
    for (int n = 0; n < 5; ++n) {
        std::vector<const LinkTarget*> hits;
        for (const auto& p : pages)
            if (rule(n, *t, p)) hits.push_back(&p);
        if (hits.empty()) continue;
        std::stable_sort(hits.begin(), hits.end(), [](const LinkTarget* a, const LinkTarget* b) {
            return a->rel_path < b->rel_path;
        });
        std::vector<std::string> out;
        for (const auto* p : hits) out.push_back(p->doc_id);
        return out;
    }
    return {};
}

bool link_names_page(std::string_view target, const LinkTarget& page) {
    const auto t = prepare(target);
    if (!t) return false;
    for (int n = 0; n < 5; ++n)
        if (rule(n, *t, page)) return true;
    return false;
}

}  // namespace halvo::vault
