// The page row upsert with its link-target cache patch and broken-link re-resolution, and the two
// page indexers (plain pages and collection members).
#include "vault/page_index.hpp"

#include <map>
#include <set>

#include "core/log.hpp"
#include "core/record_row.hpp"
#include "core/text.hpp"
#include "db/array_param.hpp"
#include "vault/collections.hpp"
#include "vault/front_matter.hpp"
#include "vault/link_targets.hpp"

namespace halvo::vault {
namespace {

constexpr const char* kInsertPage =
    "insert into pages (file_id, project_id, doc_id, rel_path, title, aliases, type, archived, "
    "valid, validation_errors, icon, icon_color, doc_updated, collection_id, prop_data, body_tsv) "
    "values ($1, $2, $3, $4, $5, $6, $7, $8, $9, $10, $11, $12, $13, $14, $15, "
    "to_tsvector('simple', $16)) on conflict (project_id, doc_id) do update set file_id = "
    "excluded.file_id, rel_path = excluded.rel_path, title = excluded.title, aliases = "
    "excluded.aliases, type = excluded.type, archived = excluded.archived, valid = "
    "excluded.valid, validation_errors = excluded.validation_errors, icon = excluded.icon, "
    "icon_color = excluded.icon_color, doc_updated = excluded.doc_updated, collection_id = "
    "excluded.collection_id, prop_data = excluded.prop_data, body_tsv = excluded.body_tsv, "
    "updated_at = now()";

// The longest prefix of at most `bytes` bytes that ends on a character boundary.
std::string_view cut_utf8(std::string_view s, std::size_t bytes) {
    if (s.size() <= bytes) return s;
    while (bytes > 0 && (static_cast<unsigned char>(s[bytes]) & 0xC0) == 0x80) --bytes;
    return s.substr(0, bytes);
}

void insert_page(const db::Pool& pool, const PageRow& p) {
    std::string_view body = p.body;
    for (;;) {
        try {
            pool.execute(kInsertPage, {p.file_id, p.project_id, p.doc_id, p.rel_path, p.title,
                                       text_array_literal(p.aliases), p.type, p.archived, p.valid,
                                       db::Json{json_text(p.validation_errors)}, p.icon,
                                       p.icon_color, p.doc_updated, p.collection_id,
                                       db::Json{json_text(p.prop_data)}, std::string(body)});
            return;
        } catch (const db::DbError& e) {
            // "string is too long for tsvector": a body whose distinct words pass the server's
            // limit still gets its row, searchable by the part that fits.
            if (e.sqlstate() != "54000" || body.empty()) throw;
            body = cut_utf8(body, body.size() / 2);
        }
    }
}

}  // namespace

std::string text_array_literal(const std::vector<std::string>& items) {
    std::string out = "{";
    for (std::size_t i = 0; i < items.size(); ++i) {
        if (i) out += ',';
        out += '"';
        for (char c : items[i]) {
            if (c == '"' || c == '\\') out += '\\';
            out += c;
        }
        out += '"';
    }
    return out + "}";
}

namespace {

std::vector<std::string> text_array(const db::Row& row, std::string_view column) {
    std::vector<std::optional<std::string>> parts;
    std::vector<std::string> out;
    auto raw = row.raw(column);
    if (!raw || !rec::detail::row_array(*raw, parts)) return out;
    for (auto& p : parts)
        if (p) out.push_back(std::move(*p));
    return out;
}

}  // namespace

void upsert_page_row(const db::Pool& pool, const PageRow& p) {
    const auto stale = pool.execute("delete from pages where file_id = $1 and doc_id <> $2",
                                    {p.file_id, p.doc_id});
    const auto before = pool.query_opt(
        "select title, aliases, rel_path from pages where project_id = $1 and doc_id = $2",
        {p.project_id, p.doc_id});
    const bool existed = before.has_value();
    const bool changed = !existed || before->opt_text("title") != p.title ||
                         text_array(*before, "aliases") != p.aliases ||
                         before->text("rel_path") != p.rel_path;
    insert_page(pool, p);

    const std::int64_t delta = (existed ? 0 : 1) - static_cast<std::int64_t>(stale);
    patch_link_target_cache(pool, p.project_id, {p.doc_id, p.rel_path, p.title, p.aliases}, delta);

    if (changed && space_rebuilds_running.load() == 0) {
        try {
            reresolve_links_to_doc(pool, p.doc_id, p.rel_path, p.aliases, p.title);
        } catch (const std::exception& e) {
            log::get("halvo_lib::watcher")
                ->warn("links: could not re-resolve broken links to {}: {}", p.rel_path, e.what());
        }
    }
}

std::optional<PageRow> read_page_row(const Uuid& file_id, const Uuid& project_id,
                                     const std::string& rel_path, std::string_view raw) {
    std::string storage;
    const std::string_view text = without_nul(raw, storage);
    const auto fm = parse_front_matter(text);
    if (!fm || !fm->id) return std::nullopt;
    const auto blocks = validate_page_blocks(text);
    PageRow p;
    p.file_id = file_id;
    p.project_id = project_id;
    p.doc_id = *fm->id;
    p.rel_path = rel_path;
    p.title = fm->title;
    p.aliases = fm->aliases;
    p.type = fm->type;
    p.archived = fm->archived.value_or(false);
    p.valid = blocks.valid;
    p.validation_errors = blocks.validation_errors;
    p.icon = fm->icon;
    p.icon_color = fm->icon_color;
    p.doc_updated = fm->updated;
    p.prop_data = doc_properties(text).second;
    p.body = split_front_matter(text).body;
    return p;
}

bool index_page(const db::Pool& pool, const Uuid& file_id, const Uuid& project_id,
                const std::string& rel_path, std::string_view raw) {
    auto p = read_page_row(file_id, project_id, rel_path, raw);
    if (!p) return false;
    upsert_page_row(pool, *p);
    std::string storage;
    write_doc_links(pool, project_id, p->doc_id, without_nul(raw, storage));
    return true;
}

namespace {

// The batch statement's parameters: one text[] per column, NULL kept apart from the empty text.
struct Columns {
    std::vector<std::optional<std::string>> file_id, doc_id, rel_path, title, aliases, type,
        archived, valid, errors, icon, icon_color, doc_updated, collection_id, prop_data, body;
    void add(const PageRow& p) {
        file_id.push_back(p.file_id.hyphenated());
        doc_id.push_back(p.doc_id);
        rel_path.push_back(p.rel_path);
        title.push_back(p.title);
        aliases.push_back(text_array_literal(p.aliases));
        type.push_back(p.type);
        archived.push_back(p.archived ? "t" : "f");
        valid.push_back(p.valid ? "t" : "f");
        errors.push_back(json_text(p.validation_errors));
        icon.push_back(p.icon);
        icon_color.push_back(p.icon_color);
        doc_updated.push_back(p.doc_updated);
        collection_id.push_back(p.collection_id ? std::optional(p.collection_id->hyphenated())
                                                : std::nullopt);
        prop_data.push_back(json_text(p.prop_data));
        body.push_back(p.body);
    }
};

constexpr const char* kInsertPages =
    "with input as (select * from unnest($2::uuid[], $3::text[], $4::text[], $5::text[], "
    "$6::text[], $7::text[], $8::bool[], $9::bool[], $10::text[], $11::text[], $12::text[], "
    "$13::text[], $14::uuid[], $15::text[], $16::text[]) as u(file_id, doc_id, rel_path, title, "
    "aliases, type, archived, valid, errors, icon, icon_color, doc_updated, collection_id, "
    "prop_data, body)), before as (select p.doc_id, p.title, p.aliases, p.rel_path from pages p "
    "join input i on p.project_id = $1 and p.doc_id = i.doc_id), written as (insert into pages "
    "(file_id, project_id, doc_id, rel_path, title, aliases, type, archived, valid, "
    "validation_errors, icon, icon_color, doc_updated, collection_id, prop_data, body_tsv) select "
    "i.file_id, $1, i.doc_id, i.rel_path, i.title, i.aliases::text[], i.type, i.archived, i.valid, "
    "i.errors::jsonb, i.icon, i.icon_color, i.doc_updated, i.collection_id, i.prop_data::jsonb, "
    "to_tsvector('simple', i.body) from input i on conflict (project_id, doc_id) do update set "
    "file_id = excluded.file_id, rel_path = excluded.rel_path, title = excluded.title, aliases = "
    "excluded.aliases, type = excluded.type, archived = excluded.archived, valid = excluded.valid, "
    "validation_errors = excluded.validation_errors, icon = excluded.icon, icon_color = "
    "excluded.icon_color, doc_updated = excluded.doc_updated, collection_id = "
    "excluded.collection_id, prop_data = excluded.prop_data, body_tsv = excluded.body_tsv, "
    "updated_at = now() returning 1) select doc_id, title, aliases, rel_path from before";

// One transaction for the whole list; false (nothing kept) when a statement failed, so that the
// caller writes the rows one by one and each failure stays with its own page.
bool try_write_batch(const db::Pool& pool, const Uuid& project_id,
                     const std::vector<PageRow>& pages, const std::vector<DocText>& texts,
                     PageLinks links) {
    Columns c;
    for (const auto& p : pages) c.add(p);
    std::vector<LinkTarget> changed, all;
    std::int64_t delta = 0;
    // The batch's links resolve against the committed pages and the batch's own, without a reload
    // of every page once the batch's rows are in.
    TakenLinkTargets targets;
    if (links == PageLinks::now) targets = take_link_targets(pool);
    try {
        pool.transaction([&](db::Transaction& conn) {
            // Many vectors at once: the search index's pending list takes them without merging
            // it at every batch (vacuum merges it in one pass).
            conn.execute("set local gin_pending_list_limit = '64MB'");
            const auto stale = conn.execute(
                "delete from pages p using unnest($1::uuid[], $2::text[]) as u(f, d) where "
                "p.file_id = u.f and p.doc_id <> u.d",
                {db::array_literal(c.file_id), db::array_literal(c.doc_id)});
            std::map<std::string, db::Row> before;
            for (const auto& row :
                 conn.query(kInsertPages,
                            {project_id, db::array_literal(c.file_id), db::array_literal(c.doc_id),
                             db::array_literal(c.rel_path), db::array_literal(c.title),
                             db::array_literal(c.aliases), db::array_literal(c.type),
                             db::array_literal(c.archived), db::array_literal(c.valid),
                             db::array_literal(c.errors), db::array_literal(c.icon),
                             db::array_literal(c.icon_color), db::array_literal(c.doc_updated),
                             db::array_literal(c.collection_id), db::array_literal(c.prop_data),
                             db::array_literal(c.body)}))
                before.emplace(row.text("doc_id"), row);
            for (const auto& p : pages) {
                LinkTarget t{p.doc_id, p.rel_path, p.title, p.aliases};
                auto it = before.find(p.doc_id);
                if (it == before.end() || it->second.opt_text("title") != p.title ||
                    text_array(it->second, "aliases") != p.aliases ||
                    it->second.text("rel_path") != p.rel_path)
                    changed.push_back(t);
                all.push_back(std::move(t));
            }
            delta = static_cast<std::int64_t>(pages.size() - before.size()) -
                    static_cast<std::int64_t>(stale);
            if (links == PageLinks::now) {
                if (targets.table) add_pages_to_targets(*targets.table, project_id, all);
                write_docs_links(conn, project_id, texts, targets.table.get());
            }
        });
    } catch (const db::DbError&) {
        clear_link_target_cache();
        return false;
    }
    if (targets.table)
        return_link_targets(pool, std::move(targets), delta);
    else
        patch_link_target_cache(pool, project_id, all, delta);
    if (!changed.empty() && space_rebuilds_running.load() == 0) {
        try {
            reresolve_links_to_pages(pool, changed);
        } catch (const std::exception& e) {
            log::get("halvo_lib::watcher")
                ->warn("links: could not re-resolve broken links to {} pages: {}", changed.size(),
                       e.what());
        }
    }
    return true;
}

}  // namespace

void index_pages(const db::Pool& pool, const Uuid& project_id,
                 const std::vector<PageInput>& inputs) {
    index_pages(pool, project_id, inputs, PageLinks::now);
}

void index_pages(const db::Pool& pool, const Uuid& project_id, const std::vector<PageInput>& inputs,
                 PageLinks links) {
    std::vector<PageRow> pages;
    std::vector<std::string> storage(inputs.size());
    std::vector<DocText> texts;
    std::set<std::string> doc_ids;
    bool distinct = true;
    for (std::size_t i = 0; i < inputs.size(); ++i) {
        auto p = read_page_row(inputs[i].file_id, project_id, inputs[i].rel_path, inputs[i].text);
        if (!p) continue;
        distinct = distinct && doc_ids.insert(p->doc_id).second;
        texts.push_back({p->doc_id, without_nul(inputs[i].text, storage[i])});
        pages.push_back(std::move(*p));
    }
    if (pages.empty()) return;
    // Two files claiming one document id take the row in turns, in list order: only the one by
    // one road keeps that order.
    if (pages.size() > 1 && distinct && try_write_batch(pool, project_id, pages, texts, links))
        return;
    for (std::size_t i = 0; i < pages.size(); ++i) {
        upsert_page_row(pool, pages[i]);
        if (links == PageLinks::now)
            write_doc_links(pool, project_id, pages[i].doc_id, texts[i].text);
    }
}

void index_member_page(const db::Pool& pool, const std::string& collection_rel_path,
                       const std::string& rel_path, std::string_view raw, const Uuid& project_id,
                       const Uuid& file_id) {
    std::string storage;
    const std::string_view text = without_nul(raw, storage);
    const auto collection = collection_by_rel_path(pool, project_id, collection_rel_path);
    if (!collection) {
        index_page(pool, file_id, project_id, rel_path, text);
        return;
    }
    const auto tree = front_matter_mapping(text);
    if (!tree || !tree->is_object()) return;
    const auto id = tree->find("id");
    if (id == tree->end() || !id->is_string()) return;
    auto appearance = read_appearance_fields(*tree);
    PageRow p;
    p.file_id = file_id;
    p.project_id = project_id;
    p.doc_id = id->get<std::string>();
    p.rel_path = rel_path;
    p.title = appearance.title;
    p.valid = validate_record(collection->schema, appearance.property_values).empty();
    if (auto a = tree->find("archived"); a != tree->end() && a->is_boolean())
        p.archived = a->get<bool>();
    p.icon = appearance.icon;
    p.icon_color = appearance.icon_color;
    p.collection_id = collection->id;
    p.prop_data = std::move(appearance.property_values);
    p.body = front_matter_body(text);
    upsert_page_row(pool, p);
    write_doc_links(pool, project_id, p.doc_id, text);
}

}  // namespace halvo::vault
