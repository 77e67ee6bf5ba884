// Collection and view rows: `collections` from a folder's `_collection.yaml`, `views` from the
// files of its `_views` folder; the field-list check, the field-type vocabulary and the check of
// one record's values.
#pragma once

#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/ids.hpp"
#include "db/pool.hpp"

namespace halvo::vault {

// A YAML file as one JSON document: NULs removed, {} when it does not read.
nlohmann::json read_yaml_document(std::string_view text);

// The errors of a collection document's field list (reserved names, unknown types, missing
// options), in the order found.
std::vector<std::string> check_collection_schema(const nlohmann::json& document);

// The problems of one record's property values against a collection schema (kinds, patterns,
// options). Also known as `check_member_values`.
std::vector<std::string> validate_record(const nlohmann::json& schema, const nlohmann::json& data);

// One entry of the closed field-type vocabulary.
bool is_field_type(std::string_view type);
bool field_type_needs_options(std::string_view type);

struct CollectionRef {
    Uuid id;
    nlohmann::json schema;
};
// The collection whose folder is exactly `rel_path` (byte for byte).
std::optional<CollectionRef> collection_by_rel_path(const db::Pool& pool, const Uuid& project_id,
                                                    const std::string& rel_path);
// Writes the row of the collection in `rel_path` (its folder) from the `_collection.yaml` text.
void upsert_collection_row(const db::Pool& pool, const Uuid& project_id,
                           const std::string& rel_path, std::string_view text);
// Writes the row of a view file when its collection has a row; nothing otherwise.
void upsert_view_row(const db::Pool& pool, const Uuid& project_id,
                     const std::string& collection_rel_path, const std::string& rel_path,
                     std::string_view text);

}  // namespace halvo::vault
