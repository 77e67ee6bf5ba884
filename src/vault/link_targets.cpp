// The per-Space matcher (maps for the title, alias, file-name and loose rules, a reversed-path map
// for the path-ending rule), the cached target table and link resolution.
#include "vault/link_targets.hpp"

#include <algorithm>
#include <set>
#include <tuple>

#include "core/best_effort.hpp"
#include "core/record_row.hpp"
#include "core/text.hpp"
#include "db/array_param.hpp"

namespace halvo::vault {

std::atomic<int> space_rebuilds_running{0};

db::Result Executor::query(std::string_view sql, const db::Params& params) const {
    return pool_ ? pool_->query(sql, params)
           : tx_ ? tx_->query(sql, params)
                 : conn_->query(sql, params);
}
db::Row Executor::query_one(std::string_view sql, const db::Params& params) const {
    return pool_ ? pool_->query_one(sql, params)
           : tx_ ? tx_->query_one(sql, params)
                 : conn_->query_one(sql, params);
}
std::uint64_t Executor::execute(std::string_view sql, const db::Params& params) const {
    return pool_ ? pool_->execute(sql, params)
           : tx_ ? tx_->execute(sql, params)
                 : conn_->execute(sql, params);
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

std::string reversed(std::string s) {
    std::reverse(s.begin(), s.end());
    return s;
}

}  // namespace

SpaceMatcher::Keys SpaceMatcher::keys_of(const LinkTarget& p) {
    Keys k;
    if (p.title) k.title = text::to_lower(text::trim(*p.title));
    for (const auto& a : p.aliases) k.aliases.push_back(text::to_lower(text::trim(a)));
    k.name = file_name_key(p.rel_path);
    k.reversed_path = reversed(strip_md(text::to_lower(p.rel_path)));
    k.loose.push_back(loose_link_key(p.title.value_or("")));
    k.loose.push_back(loose_link_key(k.name));
    for (const auto& a : p.aliases) k.loose.push_back(loose_link_key(a));
    return k;
}

void SpaceMatcher::index(const Keys& k, const Entry& e, bool insert) {
    auto apply = [&](auto& map, const std::string& key) {
        if (insert) {
            map[key].insert(e);
            return;
        }
        auto it = map.find(key);
        if (it == map.end()) return;
        it->second.erase(e);
        if (it->second.empty()) map.erase(it);
    };
    if (k.title) apply(title_, *k.title);
    for (const auto& a : k.aliases) apply(alias_, a);
    apply(name_, k.name);
    apply(suffix_, k.reversed_path);
    for (const auto& l : k.loose) apply(loose_, l);
}

void SpaceMatcher::add(LinkTarget page) {
    const std::uint64_t seq = next_seq_++;
    index(keys_of(page), {page.rel_path, seq}, true);
    by_doc_[page.doc_id].insert(seq);
    by_path_[page.rel_path].insert(seq);
    pages_.emplace(seq, std::move(page));
}

void SpaceMatcher::remove_matching(const std::string& doc_id, const std::string& rel_path) {
    std::set<std::uint64_t> doomed;
    if (auto it = by_doc_.find(doc_id); it != by_doc_.end()) doomed = it->second;
    if (auto it = by_path_.find(rel_path); it != by_path_.end())
        doomed.insert(it->second.begin(), it->second.end());
    for (auto seq : doomed) {
        auto it = pages_.find(seq);
        const LinkTarget& p = it->second;
        index(keys_of(p), {p.rel_path, seq}, false);
        auto drop = [&](auto& map, const std::string& key) {
            auto m = map.find(key);
            m->second.erase(seq);
            if (m->second.empty()) map.erase(m);
        };
        drop(by_doc_, p.doc_id);
        drop(by_path_, p.rel_path);
        pages_.erase(it);
    }
}

std::vector<LinkTarget> SpaceMatcher::pages() const {
    std::vector<LinkTarget> out;
    out.reserve(pages_.size());
    for (const auto& [seq, p] : pages_) out.push_back(p);
    return out;
}

// The buckets of the deciding rule: one bucket for the map rules, possibly several for the
// path-ending rule (every reversed path that begins with the reversed key).
std::vector<const SpaceMatcher::Bucket*> SpaceMatcher::matches(std::string_view target,
                                                               bool first_only) const {
    (void)first_only;
    const std::string key = text::to_lower(text::trim(target));
    if (key.empty()) return {};
    for (const auto* map : {&title_, &alias_, &name_}) {
        if (auto it = map->find(key); it != map->end()) return {&it->second};
    }
    std::vector<const Bucket*> out;
    const std::string rk = reversed(key);
    for (auto it = suffix_.lower_bound(rk);
         it != suffix_.end() && it->first.compare(0, rk.size(), rk) == 0; ++it)
        out.push_back(&it->second);
    if (!out.empty()) return out;
    if (auto it = loose_.find(loose_link_key(target)); it != loose_.end()) return {&it->second};
    return {};
}

std::optional<std::string> SpaceMatcher::best(std::string_view target) const {
    const Entry* best = nullptr;
    for (const Bucket* b : matches(target, true))
        if (!b->empty() && (!best || *b->begin() < *best)) best = &*b->begin();
    if (!best) return std::nullopt;
    return pages_.at(best->seq).doc_id;
}

std::vector<std::string> SpaceMatcher::candidates(std::string_view target) const {
    std::vector<Entry> all;
    for (const Bucket* b : matches(target, false)) all.insert(all.end(), b->begin(), b->end());
    std::sort(all.begin(), all.end());
    std::vector<std::string> out;
    for (const auto& e : all) out.push_back(pages_.at(e.seq).doc_id);
    return out;
}

LinkTargets::Group* LinkTargets::find(const Uuid& project_id) {
    for (auto& g : groups)
        if (g.project_id == project_id) return &g;
    return nullptr;
}
const LinkTargets::Group* LinkTargets::find(const Uuid& project_id) const {
    return const_cast<LinkTargets*>(this)->find(project_id);
}

std::optional<std::pair<Uuid, std::string>> resolve_link(std::string_view target,
                                                         const LinkTargets& targets,
                                                         const Uuid& own) {
    if (const auto* g = targets.find(own))
        if (auto doc = g->pages.best(target)) return std::make_pair(own, *doc);
    for (const auto& g : targets.groups) {
        if (g.project_id == own) continue;
        if (auto doc = g.pages.best(target)) return std::make_pair(g.project_id, *doc);
    }
    return std::nullopt;
}

IndexStats index_stats(const Executor& db) {
    auto row = db.query_one(
        "select (select count(*) from pages) as pages, (select max(updated_at)::text from pages) "
        "as newest, (select count(*) from projects where access_lost_at is null) as spaces");
    return {row.int64("pages"), row.opt_text("newest"), row.int64("spaces")};
}

namespace {

struct Cache {
    std::mutex lock;
    std::shared_ptr<LinkTargets> table;  // shared with readers as const
    IndexStats key;
};

Cache& cache() {
    static Cache c;
    return c;
}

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

LinkTargetsPtr load_link_targets(const Executor& db) {
    const IndexStats key = index_stats(db);
    {
        std::lock_guard guard(cache().lock);
        if (cache().table && cache().key == key) return cache().table;
    }
    auto table = std::make_shared<LinkTargets>();
    for (const auto& row :
         db.query("select p.project_id, p.doc_id, p.rel_path, p.title, p.aliases from pages p join "
                  "projects pr on pr.id = p.project_id where pr.access_lost_at is null order by "
                  "p.project_id")) {
        const Uuid space = row.uuid("project_id");
        if (table->groups.empty() || table->groups.back().project_id != space)
            table->groups.push_back({space, {}});
        table->groups.back().pages.add({row.text("doc_id"), row.text("rel_path"),
                                        row.opt_text("title"), text_array(row, "aliases")});
    }
    std::lock_guard guard(cache().lock);
    cache().table = table;
    cache().key = key;
    return table;
}

void patch_link_target_cache(const Executor& db, const Uuid& project_id, const LinkTarget& page,
                             std::int64_t page_delta) {
    patch_link_target_cache(db, project_id, std::vector<LinkTarget>{page}, page_delta);
}

void patch_link_target_cache(const Executor& db, const Uuid& project_id,
                             const std::vector<LinkTarget>& pages, std::int64_t page_delta) {
    std::lock_guard guard(cache().lock);
    auto& c = cache();
    if (!c.table) return;
    std::optional<IndexStats> fresh;
    try {
        fresh = index_stats(db);
    } catch (const std::exception&) {
        log_best_effort_failure("halvo_lib::vault", "counting pages for the link target cache");
    }
    if (!fresh || fresh->pages != c.key.pages + page_delta || fresh->spaces != c.key.spaces) {
        c.table.reset();
        return;
    }
    // Copy on write: readers holding the table keep their snapshot.
    if (c.table.use_count() > 1) c.table = std::make_shared<LinkTargets>(*c.table);
    add_pages_to_targets(*c.table, project_id, pages);
    c.key = *fresh;
}

void add_pages_to_targets(LinkTargets& table, const Uuid& project_id,
                          const std::vector<LinkTarget>& pages) {
    auto* g = table.find(project_id);
    if (!g) {
        table.groups.push_back({project_id, {}});
        std::stable_sort(table.groups.begin(), table.groups.end(),
                         [](const auto& a, const auto& b) { return a.project_id < b.project_id; });
        g = table.find(project_id);
    }
    for (const auto& page : pages) {
        g->pages.remove_matching(page.doc_id, page.rel_path);
        g->pages.add(page);
    }
}

TakenLinkTargets take_link_targets(const Executor& db) {
    try {
        (void)load_link_targets(db);  // the committed index, from the cache when it is current
    } catch (const std::exception&) {
        log_best_effort_failure("halvo_lib::vault", "reading the link targets");
        return {};
    }
    std::lock_guard guard(cache().lock);
    auto& c = cache();
    if (!c.table) return {};
    TakenLinkTargets taken{c.key, c.table.use_count() > 1 ? std::make_shared<LinkTargets>(*c.table)
                                                          : std::move(c.table)};
    c.table.reset();
    return taken;
}

void return_link_targets(const Executor& db, TakenLinkTargets taken, std::int64_t page_delta) {
    if (!taken.table) return;
    std::lock_guard guard(cache().lock);
    std::optional<IndexStats> fresh;
    try {
        fresh = index_stats(db);
    } catch (const std::exception&) {
        log_best_effort_failure("halvo_lib::vault", "counting pages for the link target cache");
    }
    if (!fresh || fresh->pages != taken.key.pages + page_delta || fresh->spaces != taken.key.spaces)
        return;
    cache().table = std::move(taken.table);
    cache().key = *fresh;
}

void clear_link_target_cache() {
    std::lock_guard guard(cache().lock);
    cache().table.reset();
}

bool link_target_cache_filled() {
    std::lock_guard guard(cache().lock);
    return cache().table != nullptr;
}

void write_doc_links(const Executor& db, const Uuid& project_id, const std::string& doc_id,
                     std::string_view text, const LinkTargets* targets) {
    write_docs_links(db, project_id, {{doc_id, text}}, targets);
}

void write_docs_links(const Executor& db, const Uuid& project_id, const std::vector<DocText>& docs,
                      const LinkTargets* targets) {
    if (docs.empty()) return;
    std::vector<std::string> ids;
    for (const auto& d : docs) ids.push_back(d.doc_id);
    // The rows the documents have now. The end state is that of deleting them all and inserting
    // one row per link of the texts; a row the texts still give, target included, is kept as it
    // is instead, so that saving a long page writes only the links that changed.
    using RowKey =
        std::tuple<std::string, std::string, std::optional<std::string>, std::optional<std::string>,
                   std::optional<std::string>, std::optional<std::string>>;
    std::map<RowKey, std::vector<std::string>> stored;  // row -> ids of its equal rows
    for (const auto& row :
         db.query("select id::text as id, src_doc_id, raw_target, dst_project_id::text as dp, "
                  "dst_doc_id, context, prop_key from links where project_id = $1 and src_doc_id = "
                  "any($2::text[])",
                  {project_id, db::array_literal(ids)}))
        stored[{row.text("src_doc_id"), row.text("raw_target"), row.opt_text("dp"),
                row.opt_text("dst_doc_id"), row.opt_text("context"), row.opt_text("prop_key")}]
            .push_back(row.text("id"));
    // Rows in document order, each document's links in extraction order; one statement for all
    // (the rows and their order are those of one insert per link).
    std::vector<std::optional<std::string>> src, raw, dst_space, dst_doc, context, prop;
    LinkTargetsPtr loaded;
    for (const auto& d : docs) {
        const auto links = extract_all_links(d.text);
        if (links.empty()) continue;
        if (!targets) {
            loaded = load_link_targets(db);
            targets = loaded.get();
        }
        for (const auto& link : links) {
            const auto dst = resolve_link(link.raw_target, *targets, project_id);
            std::optional<std::string> dp, dd;
            if (dst) {
                dp = dst->first.hyphenated();
                dd = dst->second;
            }
            auto same =
                stored.find({d.doc_id, link.raw_target, dp, dd, link.context, link.prop_key});
            if (same != stored.end() && !same->second.empty()) {
                same->second.pop_back();  // the stored row stays
                continue;
            }
            src.push_back(d.doc_id);
            raw.push_back(link.raw_target);
            dst_space.push_back(std::move(dp));
            dst_doc.push_back(std::move(dd));
            context.push_back(link.context);
            prop.push_back(link.prop_key);
        }
    }
    std::vector<std::optional<std::string>> gone;
    for (auto& [row, row_ids] : stored)
        for (auto& id : row_ids) gone.push_back(std::move(id));
    if (!gone.empty())
        db.execute("delete from links where id = any($1::uuid[])", {db::array_literal(gone)});
    if (src.empty()) return;
    db.execute(
        "insert into links (project_id, src_doc_id, raw_target, dst_project_id, dst_doc_id, "
        "context, prop_key) select $1, u.s, u.r, u.dp, u.dd, u.c, u.k from unnest($2::text[], "
        "$3::text[], $4::uuid[], $5::text[], $6::text[], $7::text[]) with ordinality as u(s, r, "
        "dp, dd, c, k, n) order by u.n",
        {project_id, db::array_literal(src), db::array_literal(raw), db::array_literal(dst_space),
         db::array_literal(dst_doc), db::array_literal(context), db::array_literal(prop)});
}

std::string link_match_key(std::string_view text) {
    std::string out;
    for (char32_t c : text::decode_utf8(text::to_lower(text))) {
        if (c == U' ' || c == U'-' || c == U'_' || text::is_unicode_space(c)) continue;
        text::append_utf8(out, c);
    }
    return out;
}

std::uint64_t resolve_broken_links(const Executor& db, const std::vector<BrokenLink>& links) {
    if (links.empty()) return 0;
    const auto targets = load_link_targets(db);
    // Equal entries are one statement's work: the first sets every still-broken row of its
    // document and target, the later ones find none. So each distinct entry is sent once, and one
    // statement sets them all.
    std::set<std::tuple<Uuid, std::string, std::string>> seen;
    std::vector<std::optional<std::string>> space, src, raw, dst_space, dst_doc;
    for (const auto& l : links) {
        if (!seen.insert({l.project_id, l.src_doc_id, l.raw_target}).second) continue;
        const auto dst = resolve_link(l.raw_target, *targets, l.project_id);
        if (!dst) continue;
        space.push_back(l.project_id.hyphenated());
        src.push_back(l.src_doc_id);
        raw.push_back(l.raw_target);
        dst_space.push_back(dst->first.hyphenated());
        dst_doc.push_back(dst->second);
    }
    if (space.empty()) return 0;
    return db.execute(
        "update links l set dst_project_id = u.dp, dst_doc_id = u.dd from unnest($1::uuid[], "
        "$2::text[], $3::text[], $4::uuid[], $5::text[]) as u(p, s, r, dp, dd) where l.project_id "
        "= u.p and l.src_doc_id = u.s and l.raw_target = u.r and l.dst_project_id is null",
        {db::array_literal(space), db::array_literal(src), db::array_literal(raw),
         db::array_literal(dst_space), db::array_literal(dst_doc)});
}

namespace {

std::vector<BrokenLink> read_broken(const db::Result& rows) {
    std::vector<BrokenLink> out;
    out.reserve(rows.size());
    for (const auto& row : rows)
        out.push_back({row.uuid("project_id"), row.text("src_doc_id"), row.text("raw_target")});
    return out;
}

}  // namespace

std::uint64_t reresolve_links_to_doc(const Executor& db, const std::string& doc_id,
                                     const std::string& rel_path,
                                     const std::vector<std::string>& aliases,
                                     const std::optional<std::string>& title) {
    return reresolve_links_to_pages(db, {{doc_id, rel_path, title, aliases}});
}

std::uint64_t reresolve_links_to_pages(const Executor& db, const std::vector<LinkTarget>& pages) {
    if (pages.empty()) return 0;
    // The server keeps only the broken links that may name one of the pages. For a target of
    // ASCII characters alone, each rule implies that its lower-cased form without separators
    // equals a page's title, alias or file name in that form, or ends its path in that form; a
    // target with other characters is always kept. The five rules then decide on the rows sent
    // back.
    // Every key and every ending of a path key (by characters, the empty one included): the
    // server then tests each row against one hashed set.
    std::set<std::string> keys{""};
    SpaceMatcher named;
    for (const auto& p : pages) {
        if (p.title) keys.insert(link_match_key(*p.title));
        for (const auto& a : p.aliases) keys.insert(link_match_key(a));
        keys.insert(link_match_key(file_name_key(p.rel_path)));
        const std::string path = link_match_key(strip_md(text::to_lower(p.rel_path)));
        for (std::size_t i = 0; i < path.size(); ++i)
            if ((static_cast<unsigned char>(path[i]) & 0xC0) != 0x80) keys.insert(path.substr(i));
        named.add(p);
    }
    auto broken = read_broken(db.query(
        "select l.project_id, l.src_doc_id, l.raw_target from links l join projects p on p.id = "
        "l.project_id where l.dst_project_id is null and l.dst_doc_id is null and "
        "p.access_lost_at is null and (octet_length(l.raw_target) <> char_length(l.raw_target) "
        "or translate(l.raw_target, $2, $3) = any($1::text[]))",
        {db::array_literal(std::vector<std::string>(keys.begin(), keys.end())),
         std::string("ABCDEFGHIJKLMNOPQRSTUVWXYZ -_\t\n\v\f\r"),
         std::string("abcdefghijklmnopqrstuvwxyz")}));
    std::vector<BrokenLink> kept;
    for (auto& l : broken)
        if (named.best(l.raw_target)) kept.push_back(std::move(l));
    return resolve_broken_links(db, kept);
}

std::uint64_t reresolve_broken_links(const Executor& db) {
    return resolve_broken_links(
        db, read_broken(db.query(
                "select l.project_id, l.src_doc_id, l.raw_target from links l join projects p on "
                "p.id = l.project_id where l.dst_project_id is null and p.access_lost_at is null "
                "order by l.project_id, l.src_doc_id")));
}

}  // namespace halvo::vault
