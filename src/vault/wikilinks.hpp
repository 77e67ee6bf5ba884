// Wikilinks: the "[[target|label]]" syntax, the extraction of a document's body and property
// links, and the matching of a target text against the pages of one Space.
#pragma once

#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace halvo::vault {

struct ExtractedLink {
    std::string raw_target;
    std::string context;
    std::optional<std::string> prop_key;
    bool operator==(const ExtractedLink&) const = default;
};

// Body links, line by line outside "```" fences, front matter excluded.
std::vector<ExtractedLink> extract_wikilinks(std::string_view text);
// Links in the string values of the front-matter properties, keys in byte order.
std::vector<ExtractedLink> extract_property_links(std::string_view text);
void collect_value_links(const std::string& key, const nlohmann::json& value,
                         std::vector<ExtractedLink>& out);
// "\|" gives "|", "\\" gives "\", any other backslash stays.
std::string unescape_link_target(std::string_view target);
// Body links then property links: every link `write_doc_links` stores.
std::vector<ExtractedLink> extract_all_links(std::string_view text);

// Trimmed, lower-cased, runs of blanks, "-", "_" and Unicode white space made one space. Also
// known as `normalize_link_text`.
std::string loose_link_key(std::string_view text);

// One page as a link target. Also known as `TargetPage` and `LinkCandidate`.
struct LinkTarget {
    std::string doc_id;
    std::string rel_path;
    std::optional<std::string> title;
    std::vector<std::string> aliases;
    bool operator==(const LinkTarget&) const = default;
};

// The document ids a target names among one Space's pages, best first: five rules (title, alias,
// file name, path ending, loose form), the first that matches any page decides, its pages ordered
// by rel_path. This is the reference form, a linear pass per rule; SpaceMatcher answers the same
// from maps. Also known as `pick_link_candidates`.
std::vector<std::string> link_candidates_in_space(std::string_view target,
                                                  const std::vector<LinkTarget>& pages);

// True when the target names the page under any of the five rules (the page taken alone).
bool link_names_page(std::string_view target, const LinkTarget& page);

}  // namespace halvo::vault
