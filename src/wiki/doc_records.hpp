// The records the document commands return to the front end (snake_case keys, every key always
// written, absent values as null): one document, a list entry, a deleted document, a file's size
// and time, and a document type.
#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "core/ids.hpp"
#include "core/record.hpp"
#include "records/vault.hpp"

namespace halvo::wiki {

// `DocRecord`: one document with its body, front-matter values and save base.
struct DocRecord {
    std::string doc_id;
    std::string rel_path;
    std::string type = "doc";
    std::string title;
    std::string body;
    bool archived = false;
    std::optional<std::string> icon, icon_color;
    nlohmann::json props = nlohmann::json::array();
    nlohmann::json prop_data = nlohmann::json::object();
    std::string save_base;
};
HALVO_RECORD(DocRecord, HALVO_F("doc_id", doc_id), HALVO_F("rel_path", rel_path),
             HALVO_F("type", type), HALVO_F("title", title), HALVO_F("body", body),
             HALVO_F("archived", archived), HALVO_F("icon", icon),
             HALVO_F("icon_color", icon_color), HALVO_F("props", props),
             HALVO_F("prop_data", prop_data), HALVO_F("save_base", save_base))

// `DocListEntry`: one document of the document lists; the same wire row as `records::DocListRow`
// (the graph piece's spelling), so there is one record.
using DocListEntry = records::DocListRow;

// `DeletedDocEntry`: one deleted document that can be restored.
struct DeletedDocEntry {
    std::string rel_path;
    std::optional<std::string> title, doc_id;
    std::int64_t deleted_at = 0;
    std::string restore_sha;
};
HALVO_RECORD(DeletedDocEntry, HALVO_F("rel_path", rel_path), HALVO_F("title", title),
             HALVO_F("doc_id", doc_id), HALVO_F("deleted_at", deleted_at),
             HALVO_F("restore_sha", restore_sha))

// `FileInfo`: a file's length and last write time ("+00:00" form; null when unknown).
struct FileInfo {
    std::uint64_t size = 0;
    std::optional<std::string> modified;
};
HALVO_RECORD(FileInfo, HALVO_F("size", size), HALVO_F("modified", modified))

// `DocType`: one document type of a Space.
struct DocType {
    std::string slug, name;
    std::optional<std::string> icon, icon_color;
    nlohmann::json props = nlohmann::json::array();
    std::string template_text;
};
HALVO_RECORD(DocType, HALVO_F("slug", slug), HALVO_F("name", name), HALVO_F("icon", icon),
             HALVO_F("icon_color", icon_color), HALVO_F("props", props),
             HALVO_F("template", template_text))

}  // namespace halvo::wiki
