// The per-Space matcher (maps for the title, alias, file-name and loose rules, a reversed-path map
// for the path-ending rule), the cached target table and link resolution.
#include "vault/link_targets.hpp"

#include <algorithm>

#include "core/record_row.hpp"
#include "core/text.hpp"

namespace halvo::vault {

std::atomic<int> space_rebuilds_running{0};

db::Result Executor::query(std::string_view sql, const db::Params& params) const {
    return pool_ ? pool_->query(sql, params) : conn_->query(sql, params);
}
db::Row Executor::query_one(std::string_view sql, const db::Params& params) const {
    return pool_ ? pool_->query_one(sql, params) : conn_->query_one(sql, params);
}
std::uint64_t Executor::execute(std::string_view sql, const db::Params& params) const {
    return pool_ ? pool_->execute(sql, params) : conn_->execute(sql, params);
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
    std::lock_guard guard(cache().lock);
    auto& c = cache();
    if (!c.table) return;
    std::optional<IndexStats> fresh;
    try {
        fresh = index_stats(db);
    } catch (const std::exception&) {
    }
    if (!fresh || fresh->pages != c.key.pages + page_delta || fresh->spaces != c.key.spaces) {
        c.table.reset();
        return;
    }
    // Copy on write: readers holding the table keep their snapshot.
    if (c.table.use_count() > 1) c.table = std::make_shared<LinkTargets>(*c.table);
    if (auto* g = c.table->find(project_id)) {
        g->pages.remove_matching(page.doc_id, page.rel_path);
        g->pages.add(page);
    } else {
        LinkTargets::Group group{project_id, {}};
        group.pages.add(page);
        c.table->groups.push_back(std::move(group));
        std::stable_sort(c.table->groups.begin(), c.table->groups.end(),
                         [](const auto& a, const auto& b) { return a.project_id < b.project_id; });
    }
    c.key = *fresh;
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
    db.execute("delete from links where project_id = $1 and src_doc_id = $2", {project_id, doc_id});
    const auto links = extract_all_links(text);
    if (links.empty()) return;
    LinkTargetsPtr loaded;
    if (!targets) {
        loaded = load_link_targets(db);
        targets = loaded.get();
    }
    for (const auto& link : links) {
        const auto dst = resolve_link(link.raw_target, *targets, project_id);
        db.execute(
            "insert into links (project_id, src_doc_id, raw_target, dst_project_id, dst_doc_id, "
            "context, prop_key) values ($1, $2, $3, $4, $5, $6, $7)",
            {project_id, doc_id, link.raw_target, dst ? db::Param(dst->first) : db::Param(db::null),
             dst ? db::Param(dst->second) : db::Param(db::null), link.context, link.prop_key});
    }
}

std::uint64_t resolve_broken_links(const Executor& db, const std::vector<BrokenLink>& links) {
    if (links.empty()) return 0;
    const auto targets = load_link_targets(db);
    std::uint64_t total = 0;
    for (const auto& l : links) {
        const auto dst = resolve_link(l.raw_target, *targets, l.project_id);
        if (!dst) continue;
        total += db.execute(
            "update links set dst_project_id = $1, dst_doc_id = $2 where project_id = $3 and "
            "src_doc_id = $4 and raw_target = $5 and dst_project_id is null",
            {dst->first, dst->second, l.project_id, l.src_doc_id, l.raw_target});
    }
    return total;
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
    auto broken = read_broken(db.query(
        "select l.project_id, l.src_doc_id, l.raw_target from links l join projects p on p.id = "
        "l.project_id where l.dst_project_id is null and l.dst_doc_id is null and "
        "p.access_lost_at is null"));
    if (broken.empty()) return 0;
    const LinkTarget page{doc_id, rel_path, title, aliases};
    std::vector<BrokenLink> kept;
    for (auto& l : broken)
        if (link_names_page(l.raw_target, page)) kept.push_back(std::move(l));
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
