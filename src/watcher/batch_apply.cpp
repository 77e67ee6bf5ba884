// The batch apply: row checks, local-only rows, holdable names and case-only twins, staging from
// the hashed bytes, one commit per batch, the committed rows and the sync touch.
#include "watcher/batch_apply.hpp"

#include <sys/stat.h>

#include <cstdio>
#include <iostream>

#include "core/log.hpp"
#include "core/text.hpp"
#include "git/git.hpp"
#include "git/hygiene.hpp"
#include "platform/fs.hpp"
#include "watcher/file_rows.hpp"
#include "watcher/names.hpp"
#include "watcher/repo_jobs.hpp"

namespace halvo::watcher {
namespace fs = std::filesystem;

namespace {

std::function<void()>& before_commit_hook() {
    static std::function<void()> hook;
    return hook;
}

auto watcher_log() {
    return log::get("halvo_lib::watcher");
}

struct StagedPath {
    std::string rel;       // the row's path (NFC)
    std::string disk_rel;  // where the file lies on disk, and the path it is staged under
    std::size_t slot = 0;
    std::optional<BlobPointer> pointer;
    const ContentEntry* content = nullptr;
    std::optional<FileStat> stat;
    bool staged = false;
};

struct HeadSnapshot {
    git::Repository repo;
    std::optional<std::string> tree;
};

HeadSnapshot take_head_snapshot(const fs::path& folder) {
    HeadSnapshot snap;
    snap.repo = git::try_open_exact(folder);
    if (!snap.repo) return snap;
    git::Tree tree = git::head_tree(snap.repo);
    if (tree) snap.tree = git::oid_hex(*git_tree_id(tree.get()));
    return snap;
}

IndexOutcome outcome(IndexOutcome::Kind kind, std::optional<vault::IndexedFile> file = {}) {
    IndexOutcome o;
    o.kind = kind;
    o.file = std::move(file);
    return o;
}

std::chrono::system_clock::time_point written_time(const fs::path& file) {
    struct stat st {};
    if (::stat(file.c_str(), &st) != 0) return std::chrono::system_clock::now();
    return std::chrono::system_clock::time_point(
        std::chrono::duration_cast<std::chrono::system_clock::duration>(
            std::chrono::seconds(st.st_mtim.tv_sec) +
            std::chrono::nanoseconds(st.st_mtim.tv_nsec)));
}

std::optional<std::chrono::system_clock::time_point> mtime_of(const std::optional<FileStat>& st) {
    if (!st) return std::nullopt;
    return std::chrono::system_clock::time_point(
        std::chrono::duration_cast<std::chrono::system_clock::duration>(
            std::chrono::seconds(st->mtime_sec) + std::chrono::nanoseconds(st->mtime_nsec)));
}

bool exists_nofollow(const fs::path& p) {
    struct stat st {};
    return ::lstat(p.c_str(), &st) == 0;
}

// The case-only twin rule: a path whose key is the key of another row whose file is still on disk
// (A.md beside a.md on a case-sensitive disk) would take that row over, and the two would flip it
// back and forth. The path already in the index keeps the row; the newcomer is renamed to the first
// free numbered name whose key no row holds, before it is committed.
std::optional<std::string> settle_case_twin(const db::Pool& pool, const Uuid& space_id,
                                            const fs::path& space, const StagedPath& sp,
                                            const std::map<std::string, std::string>& twins) {
    auto it = twins.find(sp.rel);
    if (it == twins.end()) return std::nullopt;
    const std::optional<std::string> other = it->second;
    if (!exists_nofollow(space / fs::path(*other))) return std::nullopt;
    auto slash = sp.disk_rel.rfind('/');
    std::string dir = slash == std::string::npos ? "" : sp.disk_rel.substr(0, slash + 1);
    std::string name = slash == std::string::npos ? sp.disk_rel : sp.disk_rel.substr(slash + 1);
    auto [stem, ext] = split_extension(name);
    for (int n = 2; n <= 999; ++n) {
        std::string candidate = dir + stem + "-" + std::to_string(n) + ext;
        if (exists_nofollow(space / fs::path(candidate))) continue;
        if (row_with_same_key(pool, space_id, text::nfc(candidate)) ||
            pool.query_opt("select 1 from files where project_id = $1 and rel_path = $2",
                           {space_id, text::nfc(candidate)}))
            continue;
        platform::rename_no_replace(space / fs::path(sp.disk_rel), space / fs::path(candidate));
        return candidate;
    }
    throw Error("no free name for " + sp.disk_rel + " beside its case-only twin " + *other);
}

std::uint32_t stage_mode(const std::optional<FileStat>& st) {
    return st && (st->mode & 0111) ? GIT_FILEMODE_BLOB_EXECUTABLE : GIT_FILEMODE_BLOB;
}

}  // namespace

void set_before_commit_hook(std::function<void()> hook) {
    before_commit_hook() = std::move(hook);
}

bool head_holds_same_blob(git_repository* repo, const std::optional<std::string>& head_tree,
                          std::string_view rel, std::string_view bytes) {
    if (!repo || !head_tree) return true;
    git_oid tree_id;
    if (git_oid_fromstrn(&tree_id, head_tree->data(), head_tree->size()) != 0) return true;
    git::Tree tree;
    if (git_tree_lookup(tree.out(), repo, &tree_id) != 0) return true;
    git::TreeEntry entry;
    std::string path(rel);
    if (git_tree_entry_bypath(entry.out(), tree.get(), path.c_str()) != 0) return false;
    git_oid blob;
    if (git_odb_hash(&blob, bytes.data(), bytes.size(), GIT_OBJECT_BLOB) != 0) return true;
    return git_oid_equal(&blob, git_tree_entry_id(entry.get()));
}

std::vector<IndexOutcome> apply_index_batch(const IndexContext& ctx, const IndexBatch& batch) {
    const auto& pool = ctx.pool;
    const Uuid& space_id = batch.space.id;
    const fs::path folder = spaces::space_folder(batch.workspace, batch.space);
    HeadSnapshot head;
    if (batch.compare_with_head) head = take_head_snapshot(folder);
    auto head_tree_or_none = [&]() -> std::optional<std::string> {
        return batch.compare_with_head ? head.tree : std::nullopt;
    };

    git::RepoGuard guard(space_id);
    std::vector<IndexOutcome> out(batch.entries.size());
    std::vector<StagedPath> queue;
    // The rows of the batch's paths are read at once; a local-only row written below takes its
    // place, so a path listed twice sees its own first write, as it would row by row.
    std::vector<std::string> wanted;
    for (const auto& e : batch.entries)
        if (std::holds_alternative<LocalOnlyEntry>(e.kind) ||
            std::holds_alternative<BlobEntry>(e.kind) ||
            std::holds_alternative<ContentEntry>(e.kind))
            wanted.push_back(e.rel_path);
    auto known = indexed_files_of(pool, space_id, wanted);
    auto row_of = [&](const std::string& rel) -> std::optional<vault::IndexedFile> {
        auto it = known.find(rel);
        if (it == known.end()) return std::nullopt;
        return it->second;
    };
    for (std::size_t i = 0; i < batch.entries.size(); ++i) {
        const auto& e = batch.entries[i];
        if (std::holds_alternative<NothingToIndex>(e.kind)) {
            out[i] = outcome(IndexOutcome::Kind::Skipped);
        } else if (std::holds_alternative<ChangedWhileRead>(e.kind)) {
            out[i] = outcome(IndexOutcome::Kind::Requeue);
            out[i].requeue = batch.space.slug + "/" + e.rel_path;
        } else if (const auto* lo = std::get_if<LocalOnlyEntry>(&e.kind)) {
            auto row = row_of(e.rel_path);
            if (row && row->local_only && row->content_hash == lo->fingerprint) {
                out[i] = outcome(IndexOutcome::Kind::Unchanged, std::move(row));
                continue;
            }
            auto written =
                upsert_local_only_file(pool, space_id, e.rel_path, lo->fingerprint, lo->reason);
            if (lo->reason == "agent-data")
                queue_agent_data_write(pool, space_id, e.rel_path,
                                       written_time(folder / fs::path(e.disk_rel)));
            known.insert_or_assign(e.rel_path, written);
            out[i] = outcome(IndexOutcome::Kind::LocalOnly, std::move(written));
        } else if (const auto* blob = std::get_if<BlobEntry>(&e.kind)) {
            BlobPointer pointer{blob->sha256, blob->size};
            auto row = row_of(e.rel_path);
            if (row && !row->local_only && row->content_hash == blob->sha256 &&
                head_holds_same_blob(head.repo.get(), head_tree_or_none(), e.disk_rel,
                                     blob_pointer_text(pointer))) {
                out[i] = outcome(IndexOutcome::Kind::Unchanged, std::move(row));
                continue;
            }
            queue.push_back({e.rel_path, e.disk_rel, i, pointer, nullptr, e.stat});
        } else {
            const auto& content = std::get<ContentEntry>(e.kind);
            auto row = row_of(e.rel_path);
            if (row && row->content_hash == content.hash &&
                head_holds_same_blob(head.repo.get(), head_tree_or_none(), e.disk_rel,
                                     content.bytes)) {
                out[i] = outcome(IndexOutcome::Kind::Unchanged, std::move(row));
                continue;
            }
            queue.push_back({e.rel_path, e.disk_rel, i, std::nullopt, &content, e.stat});
        }
    }
    if (queue.empty()) return out;

    const std::string message = queue.size() == 1
                                    ? "halvo: update " + queue.front().rel
                                    : "halvo: update " + std::to_string(queue.size()) + " files";
    git::remove_stale_git_locks(folder, guard);
    git::Repository repo = git::try_open_exact(folder);
    if (!repo) {
        std::string why;
        try {
            (void)git::open_exact(folder);
        } catch (const Error& e) {
            why = e.display();
        }
        spawn_repo_heal(batch.workspace, batch.space, ctx.sync);
        throw Error(why.empty() ? "the repository did not open" : why)
            .context("open the project repo");
    }
    git::Index index = git::index_for_staging(repo);

    for (auto& sp : queue) {
        bool tracked = git_index_get_bypath(index.get(), sp.disk_rel.c_str(), 0) != nullptr;
        if (!path_fits_shared_space(sp.rel) && !tracked) {
            try {
                auto moved = rename_to_holdable_name(folder, sp.disk_rel);
                if (moved != sp.disk_rel) {
                    watcher_log()->warn(
                        "watcher: {} is not a name the shared Space can hold; renamed to {} before "
                        "its first commit (project {})",
                        sp.disk_rel, moved, space_id.hyphenated());
                    sp.disk_rel = moved;
                    sp.rel = text::nfc(moved);
                } else {
                    watcher_log()->warn(
                        "watcher: {} is longer than the shared Space allows and only its folders "
                        "can give; committing it as it is for the converge sweep (project {})",
                        sp.disk_rel, space_id.hyphenated());
                }
            } catch (const std::exception& e) {
                watcher_log()->warn(
                    "watcher: could not rename {} to a name the shared Space can hold: {}; "
                    "committing it as it is",
                    sp.disk_rel, display_chain(e));
            }
        }
    }
    std::vector<std::string> queued_paths;
    for (const auto& sp : queue) queued_paths.push_back(sp.rel);
    const auto twins = rows_with_same_key(pool, space_id, queued_paths);
    for (auto& sp : queue) {
        {
            try {
                if (auto moved = settle_case_twin(pool, space_id, folder, sp, twins)) {
                    watcher_log()->warn(
                        "watcher: {} differs only in letter case from a file the index already "
                        "holds; renamed to {} before it is committed (project {})",
                        sp.disk_rel, *moved, space_id.hyphenated());
                    sp.disk_rel = *moved;
                    sp.rel = text::nfc(*moved);
                }
            } catch (const std::exception& e) {
                // Left out rather than let two files take one row in turns.
                std::cerr << "watcher: failed to stage " << sp.disk_rel << ": " << display_chain(e)
                          << std::endl;
                continue;
            }
        }
        try {
            auto entry = git::index_entry_for_path(sp.disk_rel);
            if (sp.pointer) {
                git::add_from_buffer(index, entry, blob_pointer_text(*sp.pointer));
            } else {
                // Staged from the bytes that were hashed, so the commit holds exactly what the row
                // says, whatever the file became since.
                entry.mode = stage_mode(sp.stat);
                git::add_from_buffer(index, entry, sp.content->bytes);
            }
            sp.staged = true;
        } catch (const std::exception& e) {
            std::cerr << "watcher: failed to stage " << sp.disk_rel << ": " << display_chain(e)
                      << std::endl;
        }
    }
    bool any_staged = false;
    for (const auto& sp : queue) any_staged = any_staged || sp.staged;
    if (!any_staged) {
        for (const auto& sp : queue) out[sp.slot] = outcome(IndexOutcome::Kind::Skipped);
        return out;
    }
    git::write_index(index);
    if (auto& hook = before_commit_hook()) hook();
    auto commit = git::commit_index(repo, message, batch.author.name.value_or(""),
                                    batch.author.email.value_or(""));
    index = git::Index();
    repo = git::Repository();

    // The committed files' rows with their pages, collections, views and links, in one pass.
    std::vector<vault::FileToIndex> to_index;
    for (const auto& sp : queue) {
        if (!sp.staged || sp.pointer) continue;
        std::optional<Timestamp> mtime;
        if (auto t = mtime_of(sp.stat))
            mtime = std::chrono::time_point_cast<std::chrono::nanoseconds>(*t);
        to_index.push_back({sp.rel, sp.content->bytes, mtime});
    }
    auto indexed = vault::index_files(pool, space_id, folder, to_index, commit.id);
    std::size_t next_indexed = 0;

    std::optional<std::string> first_committed;
    std::size_t committed = 0;
    for (const auto& sp : queue) {
        if (!sp.staged) {
            out[sp.slot] = outcome(IndexOutcome::Kind::Skipped);
            continue;
        }
        vault::IndexedFile row =
            sp.pointer ? upsert_blob_file_row(pool, space_id, sp.rel, sp.pointer->sha256, commit.id)
                       : std::move(indexed[next_indexed++]);
        out[sp.slot] =
            outcome(commit.created ? IndexOutcome::Kind::Committed : IndexOutcome::Kind::Unchanged,
                    std::move(row));
        if (commit.created) {
            if (!first_committed) first_committed = sp.rel;
            ++committed;
        }
    }
    if (committed > 0) {
        watcher_log()->info("sync: touch {} by {} (+{})", space_id.hyphenated(), *first_committed,
                            committed - 1);
        if (ctx.sync) ctx.sync->touch_space_sync(space_id);
    }
    return out;
}

}  // namespace halvo::watcher
