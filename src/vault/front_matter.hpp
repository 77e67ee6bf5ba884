// The one reader of a document's front matter for the whole system: the split into front matter
// and body, the `Frontmatter` record, the open value tree with its appearance and property fields,
// the prose-block check, and the NUL clean-up before anything reaches the database.
#pragma once

#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "records/vault.hpp"

namespace halvo::vault {

using records::Frontmatter;

struct SplitDocument {
    // The lines between the two delimiter lines, each followed by "\n"; absent without a block.
    std::optional<std::string> front;
    std::string body;
};
// A byte-order mark is dropped; the first line must be exactly "---" and a later line "---" closes
// the block. The body loses "\r" line ends, its last line end and its leading empty lines.
SplitDocument split_front_matter(std::string_view text);
// The body of split_front_matter.
std::string front_matter_body(std::string_view text);

// The header record; nothing without a block, or when the block is no mapping, is not YAML, holds
// a key twice, or gives a key a value of the wrong kind (the vault format's rules). NUL characters
// that YAML escapes decode to are removed from the texts.
std::optional<Frontmatter> parse_front_matter(std::string_view text);

// The front matter as an open value tree (keys sorted, YAML 1.2 core scalars, quoted scalars stay
// text, an empty block is null); nothing without a block or when it does not read. NULs removed.
std::optional<nlohmann::json> front_matter_mapping(std::string_view text);

// The ten keys that are no document property.
bool is_reserved_key(std::string_view key);

struct Appearance {
    std::optional<std::string> title, icon, icon_color;
    // Every key but the reserved ones, values unchanged; {} when the tree is no object.
    nlohmann::json property_values = nlohmann::json::object();
};
Appearance read_appearance_fields(const nlohmann::json& tree);

// The document's `props` value ([] when absent) and its properties (every non-reserved key) as
// read from its front matter. Also known as `front_matter_properties`.
std::pair<nlohmann::json, nlohmann::json> doc_properties(std::string_view text);

struct BlockCheck {
    bool valid = true;
    nlohmann::json validation_errors = nlohmann::json::array();  // [{"block": n, "message": m}]
};
// Checks the "```halvo" blocks of a document against the prose block registry.
BlockCheck validate_page_blocks(std::string_view text);
// The messages of one block's value tree, empty when it is sound.
std::vector<std::string> validate_block(const nlohmann::json& block);

// Equality of JSON values that also compares kinds: 1 and 1.0 differ, 1 and -1 compare as
// integers of different signs, texts byte for byte, objects key by key.
bool json_equal_strict(const nlohmann::json& a, const nlohmann::json& b);

// Compact JSON text for a json/jsonb parameter; invalid UTF-8 becomes U+FFFD.
std::string json_text(const nlohmann::json& value);

// Removes NUL from every key and string of a value (jsonb refuses \u0000) and makes non-finite
// numbers null; and NUL from a text.
void remove_nul(nlohmann::json& value);
void remove_nul(std::string& text);
// The text without NUL, copied only when it holds one.
std::string_view without_nul(std::string_view text, std::string& storage);

// Of two versions of a document that differ only in their front-matter `id`, the one to keep (the
// smaller id, whole and unchanged); nothing when they are not such twins or the ancestor had an
// id.
std::optional<std::string> choose_twin_document(const std::optional<std::string>& base,
                                                const std::string& first,
                                                const std::string& second);
// The front matter without its top-level `id` ({} without a readable block) and the body.
std::pair<nlohmann::json, std::string> content_without_id(std::string_view text);

}  // namespace halvo::vault
