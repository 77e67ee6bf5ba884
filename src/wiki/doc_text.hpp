// A page's text as the document store rewrites it: the strict front matter read, the property
// definitions and values, the time stamp text, the one rendering of a page and its fingerprint.
#pragma once

#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/timestamp.hpp"
#include "records/vault.hpp"

namespace halvo::wiki {

using records::Frontmatter;

// `parse_front_matter_strict`: none for a text without a block; the header otherwise. A block that
// does not read throws "doc frontmatter did not parse — refusing to rewrite and lose the id/title:
// " and the YAML reader's message, so a rewrite never loses the id or the title.
std::optional<Frontmatter> parse_front_matter_strict(std::string_view text);

// `read_doc_props`: (`props` as stored, [] when absent; `prop_data`: every non-reserved key).
// Never fails. (The index's `doc_properties`.)
std::pair<nlohmann::json, nlohmann::json> read_doc_props(std::string_view text);

// `now_rfc3339`: the time as 2025-03-04T09:15:02.4537318Z (the fraction without trailing zeros,
// only when not zero); the empty text outside the years 0 to 9999.
std::string now_rfc3339();
std::string doc_time_text(Timestamp t);

// The values of one page text.
struct DocParts {
    std::string id, type, title;
    std::vector<std::string> aliases;
    bool archived = false;
    std::optional<std::string> icon, icon_color;
    std::string created, updated;
    nlohmann::json props = nlohmann::json::array();
    nlohmann::json prop_data = nlohmann::json::object();
    std::string body;
};

// `render_doc`: "---", the fixed keys (id, type, title, aliases when any, archived only when true,
// icon and icon_color when present, created, updated), `props` when a non-empty list, the other
// property values sorted by key, "---", a blank line, the body without trailing line feeds and one
// line feed. The same values always give the same bytes. Throws the YAML writer's error.
std::string render_doc(const DocParts& parts);

// `doc_fingerprint`: sha256_hex of the compact JSON [title, body (CRLF as LF), props, prop_data],
// the save base that a guarded write compares. Ignores the other keys and the YAML's form.
std::string doc_fingerprint(std::string_view text);

}  // namespace halvo::wiki
