// The document operations behind the front-end commands: reading a page in a Space (with the
// index's self-heal of a vanished page), file facts, creating, renaming, the types of a Space,
// type changes, appearance and the archive flag.
#pragma once

#include <filesystem>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "core/ids.hpp"
#include "db/pool.hpp"
#include "wiki/doc_records.hpp"
#include "wiki/doc_services.hpp"

namespace halvo::wiki {

// The marker of a page that vanished from disk.
inline constexpr const char* kDocDeleted = "halvo:doc-deleted";

// `read_doc_in_space`: the page's record. A missing file fails with "halvo:doc-deleted" after the
// index forgot the path, but only while the delete converge's guards hold (the Space folder is
// there, no pull is landing, the path is not held); otherwise the read's own error, and the index
// keeps the path (an unmounted drive must not become deletions pushed to the team).
DocRecord read_doc_in_space(const DocServices& svc, const db::Pool& pool, const Uuid& space_id,
                            std::string_view raw_path);

// The record of a page text at a path (the read's fill rule).
DocRecord doc_record_of(const std::string& rel, std::string_view text);

// `read_doc_raw`: the whole file as text.
std::string read_doc_raw(const db::Pool& pool, const Uuid& space_id, std::string_view raw_path);
// `file_info`: size and last write time.
FileInfo file_info(const db::Pool& pool, const Uuid& space_id, std::string_view raw_path);

// `create_doc_in_space`: a new page with a fresh id under a free name made from the title; the
// file is created, never put over another one.
DocRecord create_doc_in_space(const DocServices& svc, const db::Pool& pool, const Uuid& space_id,
                              std::string_view folder, const std::string& title,
                              const std::string& type, const std::string& body,
                              const nlohmann::json& prop_data);

// `rename_doc`: the guarded write with the new title and the page's own body, guarded by the
// fingerprint of the text read, so an edit saved meanwhile is not lost.
DocRecord rename_doc(const DocServices& svc, const db::Pool& pool, const Uuid& space_id,
                     std::string_view raw_path, const std::string& new_title);

// Document types: `read_doc_type`, `list_types`, `write_doc_type`.
std::optional<DocType> read_doc_type(const std::filesystem::path& space_folder,
                                     const std::string& slug);
std::vector<DocType> list_types(const db::Pool& pool, const Uuid& space_id);
DocType write_doc_type(const DocServices& svc, const db::Pool& pool, const Uuid& space_id,
                       const std::string& slug, const std::string& name,
                       const std::optional<std::string>& icon,
                       const std::optional<std::string>& icon_color, const nlohmann::json& props,
                       const std::string& template_text);

// `change_doc_type` and `save_doc_as_type`.
DocRecord change_doc_type(const DocServices& svc, const db::Pool& pool, const Uuid& space_id,
                          std::string_view raw_path, const std::string& type_slug);
DocType save_doc_as_type(const DocServices& svc, const db::Pool& pool, const Uuid& space_id,
                         std::string_view raw_path, const std::string& slug,
                         const std::string& name, const std::optional<std::string>& icon,
                         const std::optional<std::string>& icon_color);

// `set_doc_appearance` and `set_archived`: one rewrite of the front matter with one change.
struct HeaderChange {
    // Appearance: the icon and colour to set (none removes the key).
    bool appearance = false;
    std::optional<std::string> icon, icon_color;
    // Archive flag.
    bool archive = false;
    bool archived = false;
};
DocRecord rewrite_doc_header(const DocServices& svc, const db::Pool& pool, const Uuid& space_id,
                             std::string_view raw_path, const HeaderChange& change);

}  // namespace halvo::wiki
