// Page rows: the `pages` row of a document (title, aliases, type, appearance, properties, the
// full-text vector of its body), written by `upsert_page_row` with the link-target cache and
// broken links kept in step; the indexing of a plain page and of a collection member page.
#pragma once

#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/ids.hpp"
#include "db/pool.hpp"

namespace halvo::vault {

struct PageRow {
    Uuid file_id;
    Uuid project_id;
    std::string doc_id;
    std::string rel_path;
    std::optional<std::string> title;
    std::vector<std::string> aliases;
    std::optional<std::string> type;
    bool archived = false;
    bool valid = true;
    nlohmann::json validation_errors = nlohmann::json::array();
    std::optional<std::string> icon, icon_color, doc_updated;
    std::optional<Uuid> collection_id;
    nlohmann::json prop_data = nlohmann::json::object();
    // The text behind the front matter; only its full-text vector is stored.
    std::string body;
};

// Writes the row (keyed on the Space and the document id), then patches or empties the
// link-target cache, then re-resolves broken links when the page is new or its title, aliases or
// path changed (not while a whole-Space rebuild runs). A body over the server's full-text limit is
// cut until its vector fits: the page is never left out for it. Throws the database error of the
// row's statements; a failed re-resolution is only logged.
void upsert_page_row(const db::Pool& pool, const PageRow& page);

// Indexes a Markdown document as a plain page and rewrites its links; false (nothing written)
// when it has no readable front matter or no `id`.
bool index_page(const db::Pool& pool, const Uuid& file_id, const Uuid& project_id,
                const std::string& rel_path, std::string_view text);

// The page row of a Markdown document (its front matter and body); none when it has no readable
// front matter or no `id`.
std::optional<PageRow> read_page_row(const Uuid& file_id, const Uuid& project_id,
                                     const std::string& rel_path, std::string_view text);

// Indexes many plain pages of one Space: the rows and links of index_page for each, written in one
// transaction with one statement per step, then one re-resolution for the pages that are new or
// renamed. Falls back to index_page one by one when a statement fails or two files claim one
// document id.
struct PageInput {
    Uuid file_id;
    std::string rel_path;
    std::string_view text;
};
void index_pages(const db::Pool& pool, const Uuid& project_id, const std::vector<PageInput>& pages);

// Whether a page write also rewrites the page's links: `later` leaves the `links` rows alone, for
// a caller that rewrites every written page's links itself once all the pages exist (the index
// rebuild), so that they are not written twice.
enum class PageLinks { now, later };
void index_pages(const db::Pool& pool, const Uuid& project_id, const std::vector<PageInput>& pages,
                 PageLinks links);

// Indexes a record of the collection in `collection_rel_path` as a member page (or as a plain page
// while the collection has no row).
void index_member_page(const db::Pool& pool, const std::string& collection_rel_path,
                       const std::string& rel_path, std::string_view text, const Uuid& project_id,
                       const Uuid& file_id);

// A text[] parameter literal ({"a","b"}).
std::string text_array_literal(const std::vector<std::string>& items);

}  // namespace halvo::vault
