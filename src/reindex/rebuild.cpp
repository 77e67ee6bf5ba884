// rebuild_project_index: the scoped deletes, the three passes over the listed files and the final
// rewrite of every page's links against the complete target set.
#include "reindex/rebuild.hpp"

#include <sys/stat.h>

#include <unordered_map>
#include <unordered_set>

#include "core/best_effort.hpp"
#include "core/error.hpp"
#include "core/log.hpp"
#include "core/text.hpp"
#include "db/array_param.hpp"
#include "reindex/space_files.hpp"
#include "vault/collections.hpp"
#include "vault/file_rows.hpp"
#include "vault/front_matter.hpp"
#include "vault/link_targets.hpp"
#include "vault/page_index.hpp"
#include "vault/path_helpers.hpp"

namespace halvo::reindex {
namespace {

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

// Pages (and documents whose links are rewritten) written per transaction: large enough that a
// commit is rare, small enough that one statement's arrays stay a few megabytes.
constexpr std::size_t kPagesPerWrite = 500;

// Whether the page text names a document (front matter with an id): what makes it a page row.
bool names_a_document(std::string_view raw) {
    std::string storage;
    const auto fm = vault::parse_front_matter(vault::without_nul(raw, storage));
    return fm && fm->id;
}

// The modification time of every listed file that can be read on disk (following links, as a
// single update does), a group of files per statement; a group that fails is written file by file,
// each failure leaving that file's old time.
void write_mtimes(const db::Pool& pool, const Uuid& id, const std::filesystem::path& folder,
                  const std::vector<vault::IndexedFile>& files) {
    std::vector<std::string> paths, micros;
    auto flush = [&] {
        if (paths.empty()) return;
        try {
            pool.execute(
                "update files f set mtime = 'epoch'::timestamptz + u.m::bigint * interval '1 "
                "microsecond' from unnest($2::text[], $3::text[]) as u(p, m) where f.project_id = "
                "$1 and f.rel_path = u.p",
                {id, db::array_literal(paths), db::array_literal(micros)});
        } catch (const std::exception&) {
            for (const auto& p : paths) {
                try {
                    vault::set_file_mtime(pool, id, p, folder / p);
                } catch (const std::exception&) {
                    log_best_effort_failure("halvo_lib::reindex",
                                            "setting a file's modification time");
                }
            }
        }
        paths.clear();
        micros.clear();
    };
    for (const auto& f : files) {
        struct stat st {};
        if (::stat((folder / f.rel_path).c_str(), &st) != 0) continue;
        const auto us = std::chrono::duration_cast<std::chrono::microseconds>(
            std::chrono::seconds(st.st_mtim.tv_sec) + std::chrono::nanoseconds(st.st_mtim.tv_nsec));
        paths.push_back(f.rel_path);
        micros.push_back(std::to_string(us.count()));
        if (paths.size() >= 2 * kPagesPerWrite) flush();
    }
    flush();
}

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
    // A whole Space counts as a rebuild until its own re-resolution below.
    std::optional<vault::HeldReresolution> count;
    if (whole) count.emplace();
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
    write_mtimes(pool, id, folder, files);

    // One read of the texts and file ids for the passes below (the files rows do not change
    // while the rebuild runs; a file read as missing is skipped by every pass).
    std::vector<std::optional<std::string>> texts(files.size());
    for (std::size_t i = 0; i < files.size(); ++i)
        if (!files[i].local_only) texts[i] = reader.text(files[i].rel_path);
    std::unordered_map<std::string, Uuid> file_ids;
    for (const auto& row : pool.query("select id, rel_path from files where project_id = $1", {id}))
        file_ids.emplace(row.text("rel_path"), row.uuid("id"));

    // Pass 2: collections first, since members and views find their collection by folder.
    for (std::size_t i = 0; i < files.size(); ++i) {
        if (!texts[i]) continue;
        const auto kind = vault::classify_path(folder, files[i].rel_path);
        if (kind.kind != vault::PathKind::Kind::CollectionFile) continue;
        vault::upsert_collection_row(pool, id, kind.folder, *texts[i]);
    }
    // Pass 3: pages, members and views, in file order. Runs of plain pages are written together
    // (one transaction each); a member page waits for the pages before it, so that two files
    // naming one document still take its row in file order.
    std::uint64_t pages = 0;
    std::vector<vault::PageInput> run;
    auto flush = [&] {
        if (run.empty()) return;
        // Their links are written once, in step 4, against the complete target set.
        vault::index_pages(pool, id, run, vault::PageLinks::later);
        run.clear();
    };
    for (std::size_t i = 0; i < files.size(); ++i) {
        if (!texts[i]) continue;
        const auto& rel = files[i].rel_path;
        const auto kind = vault::classify_path(folder, rel);
        const auto file_id = file_ids.find(rel);
        switch (kind.kind) {
            case vault::PathKind::Kind::Page:
                if (file_id == file_ids.end()) break;
                if (names_a_document(*texts[i])) ++pages;
                run.push_back({file_id->second, rel, *texts[i]});
                if (run.size() >= kPagesPerWrite) flush();
                break;
            case vault::PathKind::Kind::ViewFile:
                vault::upsert_view_row(pool, id, kind.folder, rel, *texts[i]);
                break;
            case vault::PathKind::Kind::MemberPage:
                if (file_id == file_ids.end()) break;
                flush();
                vault::index_member_page(pool, kind.folder, rel, *texts[i], id, file_id->second);
                break;
            case vault::PathKind::Kind::CollectionFile:
            case vault::PathKind::Kind::Other:
                break;
        }
    }
    flush();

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
    // The documents' links rewritten in groups, one transaction each: the rows are those of one
    // write per document, in the same order.
    std::vector<std::string> link_texts;
    std::vector<vault::DocText> docs;
    link_texts.reserve(kPagesPerWrite);
    auto write_links = [&] {
        if (docs.empty()) return;
        pool.transaction([&](db::Transaction& tx) {
            vault::write_docs_links(vault::Executor(tx), id, docs, targets.get());
        });
        docs.clear();
        link_texts.clear();
    };
    for (const auto& item : work) {
        auto text = reader.text(item.rel_path);
        if (!text) continue;
        link_texts.push_back(std::move(*text));
        docs.push_back({item.doc_id, link_texts.back()});
        if (docs.size() >= kPagesPerWrite) write_links();
    }
    write_links();
    if (!whole) return pages;

    // Step 5: the whole-Space finish. The count goes back first, so that page writes re-resolve
    // again on their own while this last pass runs.
    count.reset();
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
