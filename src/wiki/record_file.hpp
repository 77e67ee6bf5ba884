// The file of a collection record: rendered from the record's values with what the caller leaves
// out kept from the file on disk, written through the guarded write, its name following its title.
#pragma once

#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "core/ids.hpp"
#include "db/pool.hpp"
#include "wiki/doc_services.hpp"

namespace halvo::wiki {

// `doc_collection_of`: the record file's current path: its page row's path when the page belongs
// to the collection of `collection_folder`, else `{folder}/records/{id}.md` for a record without a
// row. Throws "record {id} is not in this collection" (no such collection) or "record {id} is no
// longer in this collection (moved or promoted)".
std::string doc_collection_of(const db::Pool& pool, const Uuid& space_id,
                              const std::string& collection_folder, const std::string& record_id);

// `render_member_file`: the record's page: its id, type "doc" unless the file has another, the
// title, appearance and archive flag, the values as property values, and the body.
std::string render_member_file(const std::string& record_id, const nlohmann::json& values,
                               const std::string& body, const std::optional<std::string>& title,
                               const std::optional<std::string>& icon,
                               const std::optional<std::string>& icon_color, bool archived,
                               std::string_view current_text);

// `write_record_file`: renders and writes the record's file; a changed title moves it to a free
// name made from the title in the collection's "records" folder (carried through the index as a
// rename); otherwise the file is replaced in place and indexed. Creates never replace; a file
// changed between the read and the write fails with "halvo:doc-changed-on-disk".
void write_record_file(const DocServices& svc, const db::Pool& pool, const Uuid& space_id,
                       const std::string& collection_folder, const std::string& record_id,
                       const nlohmann::json& values, const std::optional<std::string>& title,
                       const std::optional<std::string>& body);

}  // namespace halvo::wiki
