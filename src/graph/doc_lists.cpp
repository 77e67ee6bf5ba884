// Document lists, link targets, body search and backlinks read from the index; the folder
// appearance walk over the Space folder.
#include "graph/doc_lists.hpp"

#include <sys/stat.h>

#include <algorithm>
#include <fstream>
#include <sstream>

#include "core/text.hpp"
#include "core/yaml.hpp"
#include "graph/detail/db_rows.hpp"
#include "graph/project_graph.hpp"

namespace halvo::graph {
using namespace text;  // trims, case and UTF-8 helpers
namespace fs = std::filesystem;
using records::DocListRow;

namespace {

// The two list statements differ only in the collection filter and the collection's name.
constexpr const char* kDocListHead =
    "select p.doc_id, p.rel_path, p.title, p.aliases, p.type as doc_type, p.valid, p.archived, "
    "p.icon, p.icon_color, p.doc_updated as updated, to_char(coalesce(f.mtime, f.updated_at) at "
    "time zone 'UTC', 'YYYY-MM-DD\"T\"HH24:MI:SS.MS\"Z\"') as mtime, (f.synced_commit is not "
    "distinct from f.last_commit) as synced, exists(select 1 from sync_conflicts c where "
    "c.project_id = p.project_id and c.rel_path_key = p.rel_path_key) as conflicted, "
    "p.collection_id, ";

constexpr const char* kDocListTail =
    "left join doc_parent dp on dp.project_id = p.project_id and dp.child_doc_id = p.doc_id ";

}  // namespace

std::vector<DocListRow> list_docs(const db::Pool& pool, const Uuid& project_id) {
    static const std::string sql = std::string(kDocListHead) +
                                   "null::text as collection_name, dp.parent_doc_id as owner_doc "
                                   "from pages p join files f on f.id = p.file_id " +
                                   kDocListTail +
                                   "where p.project_id = $1 and p.collection_id is null order by "
                                   "p.rel_path";
    return detail::read_rows<DocListRow>(pool.query(sql, {project_id}));
}

std::vector<DocListRow> linkable_docs(const db::Pool& pool, const Uuid& project_id) {
    static const std::string sql =
        std::string(kDocListHead) +
        "c.name as collection_name, dp.parent_doc_id as owner_doc from pages p join files f on "
        "f.id = p.file_id left join collections c on c.id = p.collection_id " +
        kDocListTail + "where p.project_id = $1 order by p.rel_path";
    return detail::read_rows<DocListRow>(pool.query(sql, {project_id}));
}

std::vector<records::LinkableSpace> list_linkables_across(const db::Pool& pool,
                                                          const Uuid& current) {
    std::vector<records::LinkableSpace> out;
    for (const auto& row : pool.query(
             "select pr.id, coalesce(pr.name, '') as name from projects pr where pr.access_lost_at "
             "is null and exists (select 1 from pages p where p.project_id = pr.id) order by "
             "pr.id")) {
        records::LinkableSpace group;
        group.project_id = row.uuid("id");
        group.project_name = row.text("name");
        group.pages = linkable_docs(pool, group.project_id);
        out.push_back(std::move(group));
    }
    std::stable_sort(out.begin(), out.end(), [&](const auto& a, const auto& b) {
        return a.project_id == current && !(b.project_id == current);
    });
    return out;
}

namespace {

constexpr const char* kBodySearch =
    "select rel_path from pages where project_id = $1 and collection_id is null and body_tsv @@ "
    "websearch_to_tsquery('simple', $2) order by ts_rank(body_tsv, websearch_to_tsquery('simple', "
    "$2)) desc, rel_path limit 200";

}  // namespace

std::vector<std::string> search_doc_bodies(const db::Pool& pool, const Uuid& project_id,
                                           std::string_view query) {
    const std::string_view q = trim(query);  // Unicode white space at both ends
    if (q.empty()) return {};
    const db::Params params{project_id, std::string(q)};
    std::vector<std::string> out;
    // A word in most documents makes the server rank every one of them. Through the search index
    // each body is read once (its match needs no second check against the body, as a plain scan
    // does), and parallel workers share the ranking once it is worth starting them (a rare word
    // stays on one process). Where the server cannot start workers, the plain statement answers.
    try {
        pool.transaction([&](db::Transaction& tx) {
            tx.query(
                "select set_config('enable_seqscan', 'off', true), "
                "set_config('parallel_setup_cost', '200', true), "
                "set_config('min_parallel_table_scan_size', '0', true), "
                "set_config('max_parallel_workers_per_gather', '4', true)");
            for (const auto& row : tx.query(kBodySearch, params))
                out.push_back(row.text("rel_path"));
        });
        return out;
    } catch (const db::DbError& e) {
        if (e.is_cancelled()) throw;
        out.clear();
    }
    for (const auto& row : pool.query(kBodySearch, params)) out.push_back(row.text("rel_path"));
    return out;
}

std::vector<records::BacklinkRow> list_backlinks(const db::Pool& pool, const Uuid& project_id,
                                                 std::string_view doc_id) {
    return detail::read_rows<records::BacklinkRow>(pool.query(
        "select l.src_doc_id, p.title as src_title, p.rel_path, l.context, l.prop_key, "
        "l.project_id, coalesce(pr.name, '') as project_name from links l join pages p on "
        "p.project_id = l.project_id and p.doc_id = l.src_doc_id join projects pr on pr.id = "
        "l.project_id where coalesce(l.dst_project_id, l.project_id) = $1 and l.dst_doc_id = $2 "
        "and pr.access_lost_at is null order by (l.project_id <> $1), pr.name, l.prop_key nulls "
        "first, p.rel_path",
        {project_id, std::string(doc_id)}));
}

namespace {

std::optional<records::FolderMeta> read_folder_meta(const fs::path& folder) {
    std::ifstream in(folder / ".folder.yaml", std::ios::binary);
    if (!in) return std::nullopt;
    std::ostringstream text;
    text << in.rdbuf();
    if (in.bad()) return std::nullopt;
    try {
        return yaml::read<records::FolderMeta>(text.str());
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

}  // namespace

std::vector<records::FolderAppearance> folder_appearance(const fs::path& space_folder) {
    using Id = std::pair<dev_t, ino_t>;
    struct Pending {
        std::string rel;
        std::vector<Id> chain;  // the identities of the folder and of its ancestors
    };
    std::vector<records::FolderAppearance> out;
    struct stat st {};
    if (::stat(space_folder.c_str(), &st) != 0) return out;
    // Links to folders are walked like folders, but never into one of their own ancestors: a link
    // back up the tree would otherwise walk it again under ever longer paths.
    std::vector<Pending> stack{{"", {Id{st.st_dev, st.st_ino}}}};
    while (!stack.empty()) {
        Pending cur = std::move(stack.back());
        stack.pop_back();
        const fs::path dir = cur.rel.empty() ? space_folder : space_folder / cur.rel;
        std::error_code ec;
        fs::directory_iterator it(dir, ec), end;
        for (; !ec && it != end; it.increment(ec)) {
            const std::string name = utf8_lossy(it->path().filename().string());
            if (name == ".git") continue;
            if (::stat(it->path().c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) continue;
            const Id id{st.st_dev, st.st_ino};
            if (std::find(cur.chain.begin(), cur.chain.end(), id) != cur.chain.end()) continue;
            std::string_view parent = cur.rel;
            while (!parent.empty() && parent.front() == '/') parent.remove_prefix(1);
            while (!parent.empty() && parent.back() == '/') parent.remove_suffix(1);
            std::string child = parent.empty() ? name : std::string(parent) + "/" + name;
            if (auto meta = read_folder_meta(it->path()))
                out.push_back({child, meta->icon, meta->icon_color, meta->archived});
            Pending next{std::move(child), cur.chain};
            next.chain.push_back(id);
            stack.push_back(std::move(next));
        }
    }
    return out;
}

std::vector<records::FolderAppearance> list_folder_appearance(const db::Pool& pool,
                                                              const Uuid& project_id) {
    return folder_appearance(space_folder_by_id(pool, project_id));
}

}  // namespace halvo::graph
