// rebuild_project_index: the scoped deletes, the three passes over the listed files and the final
// rewrite of every page's links against the complete target set.
#include "reindex/rebuild.hpp"

#include <unordered_set>

#include "core/error.hpp"
#include "core/log.hpp"
#include "core/text.hpp"
#include "reindex/space_files.hpp"
#include "vault/collections.hpp"
#include "vault/file_rows.hpp"
#include "vault/link_targets.hpp"
#include "vault/page_index.hpp"
#include "vault/path_helpers.hpp"

namespace halvo::reindex {
namespace {

// Gives back the whole-Space count exactly once, on every way out (the held flag).
class RebuildCount {
  public:
    explicit RebuildCount(bool counted) : held_(counted) {
        if (held_) ++vault::space_rebuilds_running;
    }
    ~RebuildCount() { release(); }
    RebuildCount(const RebuildCount&) = delete;
    RebuildCount& operator=(const RebuildCount&) = delete;
    void release() {
        if (held_) --vault::space_rebuilds_running;
        held_ = false;
    }

  private:
    bool held_;
};

std::string trim_prefix(std::string_view p) {
    p = text::trim(p);
    while (!p.empty() && p.back() == '/') p.remove_suffix(1);
    return std::string(p);
}

bool under_some(const std::string& rel, const std::vector<std::string>& prefixes) {
    for (const auto& p : prefixes)
        if (rel.size() > p.size() && rel.compare(0, p.size(), p) == 0 && rel[p.size()] == '/')
            return true;
    return false;
}

struct WorkItem {
    std::string doc_id, rel_path;
};

}  // namespace

int rebuilds_in_progress() {
    return vault::space_rebuilds_running.load();
}

std::uint64_t rebuild_project_index(const db::Pool& pool, const spaces::Workspace& workspace,
                                    const spaces::Project& space,
                                    const std::vector<std::string>& raw_prefixes) {
    const Uuid& id = space.id;
    std::vector<std::string> prefixes;
    for (const auto& p : raw_prefixes) prefixes.push_back(trim_prefix(p));
    const bool whole = prefixes.empty();

    // Step 1: scope and deletes. Every scope is cleared before anything is derived again.
    RebuildCount count(whole);
    if (whole) {
        pool.execute("delete from pages where project_id = $1", {id});
        // The collections' views go with them through the foreign key's cascade.
        pool.execute("delete from collections where project_id = $1", {id});
        pool.execute("delete from links where project_id = $1", {id});
    } else {
        for (const auto& prefix : prefixes) {
            const auto pattern = vault::escape_like_pattern(prefix);
            // Links first: they are found through the pages the next statement deletes.
            pool.execute(
                "delete from links where project_id = $1 and src_doc_id in (select doc_id from "
                "pages where project_id = $1 and rel_path like $2 escape '\\')",
                {id, pattern});
            pool.execute("delete from pages where project_id = $1 and rel_path like $2 escape '\\'",
                         {id, pattern});
            pool.execute(
                "delete from collections where project_id = $1 and (rel_path = $2 or rel_path like "
                "$3 escape '\\')",
                {id, prefix, pattern});
        }
    }
    const auto folder = spaces::space_folder(workspace, space);
    const SpaceReader reader(folder);

    // Step 2: the files in scope, in rel_path order.
    std::vector<vault::IndexedFile> files;
    for (auto& f : vault::list_indexed_files(pool, id))
        if (whole || under_some(f.rel_path, prefixes)) files.push_back(std::move(f));

    // Pass 1: modification times, local-only files included; a failure leaves the old time.
    for (const auto& f : files) {
        try {
            vault::set_file_mtime(pool, id, f.rel_path, folder / f.rel_path);
        } catch (const std::exception&) {
        }
    }
    // Pass 2: collections first, since members and views find their collection by folder.
    for (const auto& f : files) {
        if (f.local_only) continue;
        const auto kind = vault::classify_path(folder, f.rel_path);
        if (kind.kind != vault::PathKind::Kind::CollectionFile) continue;
        if (auto text = reader.text(f.rel_path))
            vault::upsert_collection_row(pool, id, kind.folder, *text);
    }
    // Pass 3: pages, members and views.
    std::uint64_t pages = 0;
    for (const auto& f : files) {
        if (f.local_only) continue;
        auto text = reader.text(f.rel_path);
        if (!text) continue;
        const auto kind = vault::classify_path(folder, f.rel_path);
        switch (kind.kind) {
            case vault::PathKind::Kind::Page:
                if (auto file_id = vault::file_id_of(pool, id, f.rel_path))
                    if (vault::index_page(pool, *file_id, id, f.rel_path, *text)) ++pages;
                break;
            case vault::PathKind::Kind::ViewFile:
                vault::upsert_view_row(pool, id, kind.folder, f.rel_path, *text);
                break;
            case vault::PathKind::Kind::MemberPage:
                if (auto file_id = vault::file_id_of(pool, id, f.rel_path))
                    vault::index_member_page(pool, kind.folder, f.rel_path, *text, id, *file_id);
                break;
            case vault::PathKind::Kind::CollectionFile:
            case vault::PathKind::Kind::Other:
                break;
        }
    }

    // Step 4: links once more, now that every target exists (a link to a page derived later in
    // pass 3 came out broken).
    std::vector<WorkItem> work;
    auto add_rows = [&](const db::Result& rows, std::unordered_set<std::string>* seen) {
        for (const auto& row : rows) {
            auto doc = row.text("doc_id");
            if (seen && !seen->insert(doc).second) continue;
            work.push_back({std::move(doc), row.text("rel_path")});
        }
    };
    if (whole) {
        add_rows(pool.query("select doc_id, rel_path from pages where project_id = $1", {id}),
                 nullptr);
    } else {
        std::unordered_set<std::string> seen;
        for (const auto& prefix : prefixes)
            add_rows(pool.query("select doc_id, rel_path from pages where project_id = $1 and "
                                "rel_path like $2 escape '\\'",
                                {id, vault::escape_like_pattern(prefix)}),
                     &seen);
        // Pages anywhere in the Space holding a link written as a path, whose target may have
        // moved.
        add_rows(pool.query("select distinct p.doc_id, p.rel_path from pages p join links l on "
                            "l.project_id = p.project_id and l.src_doc_id = p.doc_id where "
                            "p.project_id = $1 and l.raw_target like '%/%'",
                            {id}),
                 &seen);
    }
    const auto targets = vault::load_link_targets(vault::Executor(pool));
    for (const auto& item : work) {
        auto text = reader.text(item.rel_path);
        if (!text) continue;
        vault::write_doc_links(vault::Executor(pool), id, item.doc_id, *text, targets.get());
    }
    if (!whole) return pages;

    // Step 5: the whole-Space finish. The count goes back first, so that page writes re-resolve
    // again on their own while this last pass runs.
    count.release();
    auto lg = log::get("halvo_lib::watcher");
    try {
        auto n = vault::reresolve_broken_links(vault::Executor(pool));
        if (n > 0)
            lg->info("links: {} link(s) found their target after re-indexing {}", n,
                     id.hyphenated());
    } catch (const std::exception& e) {
        lg->warn("links: re-resolve after re-indexing {} failed: {}", id.hyphenated(),
                 display_chain(e));
    }
    return pages;
}

}  // namespace halvo::reindex
