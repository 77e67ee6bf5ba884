// The start-up reconcile and its two sweeps (deletes, then adds) per managed Space; the scans and
// the blob steps live beside it in reconcile_scans.cpp.
#include "watcher/reconcile.hpp"

#include <sys/stat.h>

#include <algorithm>
#include <iostream>
#include <optional>
#include <set>
#include <unordered_set>

#include "core/error.hpp"
#include "core/log.hpp"
#include "core/runtime.hpp"
#include "core/text.hpp"
#include "identity/identity.hpp"
#include "vault/file_rows.hpp"
#include "vault/path_helpers.hpp"
#include "vault/space_path.hpp"
#include "watcher/batch_delete.hpp"
#include "watcher/indexing.hpp"
#include "watcher/pull_landing.hpp"
#include "watcher/space_lookup.hpp"
#include "watcher/unchanged_files.hpp"

namespace halvo::watcher {
namespace fs = std::filesystem;

namespace {

auto watcher_log() {
    return log::get("halvo_lib::watcher");
}

constexpr std::string_view kSchemaTail = "/_collection.yaml";

bool is_folder(const fs::path& p) {
    struct stat st {};
    return ::stat(p.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

void console(const std::string& line) {
    std::cerr << line << std::endl;
}

// One Space's folder and rows as the reconcile read them at its start, shared by its sweeps.
struct SpaceSnapshot {
    std::vector<ListedFile> files;
    RowStamps rows;
    RepoSnapshot repo;
};

// The rows and the repository are read on the blocking pool while the folder is walked here.
SpaceSnapshot snapshot_of(const db::Pool& pool, const Uuid& space_id, const fs::path& folder) {
    auto rows = rt::spawn_blocking([pool, space_id] { return read_row_stamps(pool, space_id); });
    auto repo = rt::spawn_blocking([folder] { return read_repo_snapshot(folder); });
    auto files = list_space_files_with_stat(folder);
    auto repo_snapshot = repo.get();
    return SpaceSnapshot{std::move(files), rows.get(), std::move(repo_snapshot)};
}

// The delete converge over a snapshot (none: it takes its own).
std::vector<std::string> converge_deleted(const ReconcileContext& ctx, const spaces::Project& space,
                                          const SpaceSnapshot* snap);

// The adds sweep: every file of the Space folder indexed against HEAD; the events of what was
// indexed. Throws the identity's or the indexing's error.
void adds_sweep(const ReconcileContext& ctx, const spaces::Project& space, const fs::path& folder,
                const SpaceSnapshot* snap) {
    auto identity = identity::local_identity(ctx.index.pool);
    if (!identity) return;
    if (!is_folder(folder)) return;
    std::optional<SpaceSnapshot> own;
    if (!snap) snap = &own.emplace(snapshot_of(ctx.index.pool, space.id, folder));
    // What still matches its row and HEAD by size and time would come out unchanged: it is not
    // read at all.
    auto files = files_that_may_have_changed(snap->files, snap->rows, snap->repo);
    std::sort(files.begin(), files.end());
    std::vector<std::string> paths;
    paths.reserve(files.size());
    for (const auto& f : files) paths.push_back(space.slug + "/" + f);
    auto outcomes = index_changed_paths(ctx.index, ctx.workspace, paths, *identity, true);
    std::vector<vault::IndexedFile> indexed;
    for (auto& o : outcomes)
        if (o.kind == IndexOutcome::Kind::Committed && o.file) indexed.push_back(*o.file);
    for (const auto& f : indexed) {
        if (f.rel_path.size() < kSchemaTail.size() || !f.rel_path.ends_with(kSchemaTail)) continue;
        if (!ctx.sweeps.revalidate_collection) continue;
        try {
            ctx.sweeps.revalidate_collection(
                ctx.index.pool, f.rel_path.substr(0, f.rel_path.size() - kSchemaTail.size()),
                space.id);
        } catch (const std::exception& e) {
            console("reconcile: orphans of " + f.rel_path + " failed: " + display_chain(e));
        }
    }
    bool skill = false;
    for (const auto& f : indexed) {
        if (ctx.emit) ctx.emit("file-changed", file_event_payload(space.id, f.rel_path));
        skill = skill || is_agent_skill_file(f.rel_path);
    }
    if (skill && ctx.emit) ctx.emit("capabilities://changed", "null");
}

}  // namespace

std::vector<std::string> converge_deleted_files(const ReconcileContext& ctx,
                                                const spaces::Project& space) {
    return converge_deleted(ctx, space, nullptr);
}

namespace {

std::vector<std::string> converge_deleted(const ReconcileContext& ctx, const spaces::Project& space,
                                          const SpaceSnapshot* snap) {
    const auto& pool = ctx.index.pool;
    // The Space's mode, not its remote kind: the remote-kind column holds the sync service's name,
    // never "managed", so a test of it would leave every gone file in the index for good.
    if (space.mode != "managed") return {};
    if (space_access_lost(pool, space.id)) return {};
    const auto identity = identity::local_identity(pool);
    if (!identity) return {};
    const fs::path folder = spaces::space_folder(ctx.workspace, space);
    if (!is_folder(folder)) {
        watcher_log()->warn(
            "watcher: project {} has no folder at {} \u2014 skipping the delete converge (a "
            "missing folder is not a delete)",
            space.id.hyphenated(), folder.string());
        return {};
    }
    std::optional<SpaceSnapshot> own;
    if (!snap) snap = &own.emplace(snapshot_of(pool, space.id, folder));
    // A row whose file the walk listed is a plain file outside links and Python environments:
    // only the others are looked at.
    std::unordered_set<std::string> listed;
    listed.reserve(snap->files.size());
    for (const auto& f : snap->files)
        listed.insert(text::is_ascii(f.rel) ? f.rel : text::nfc(f.rel));
    std::vector<std::string> unlisted;
    for (const auto& [rel, stamp] : snap->rows)
        if (!listed.count(rel)) unlisted.push_back(rel);
    std::sort(unlisted.begin(), unlisted.end());
    std::vector<std::string> in_env, behind_link, rest;
    for (const auto& rel : unlisted) {
        if (vault::is_ignored_env_dir(folder, rel))
            in_env.push_back(rel);
        else if (ctx.index.held && ctx.index.held->is_held(space.id, rel))
            continue;
        else if (vault::crosses_symlink(folder, rel))
            behind_link.push_back(rel);
        else
            rest.push_back(rel);
    }
    for (const auto& rel : behind_link) forget_file_row(pool, space.id, rel);
    if (!behind_link.empty())
        watcher_log()->info(
            "watcher: project {} forgot {} indexed file(s) behind a link on this computer (first: "
            "Some(\"{}\")); nothing was deleted for the team",
            space.id.hyphenated(), behind_link.size(), behind_link.front());
    for (const auto& rel : in_env) forget_file_row(pool, space.id, rel);
    if (!in_env.empty())
        watcher_log()->info(
            "watcher: project {} forgot {} indexed file(s) inside a Python environment",
            space.id.hyphenated(), in_env.size());
    std::vector<std::string> gone;
    for (const auto& rel : rest) {
        struct stat st {};
        if (::stat((folder / rel).c_str(), &st) == 0 && S_ISREG(st.st_mode)) continue;
        gone.push_back(rel);
    }
    if (gone.empty()) return {};
    // A file on disk under another composition or letter case of its path is not gone.
    std::set<std::string> on_disk;
    for (const auto& f : snap->files) on_disk.insert(vault::path_key(f.rel));
    std::vector<std::string> paths;
    for (const auto& rel : gone)
        if (!on_disk.count(vault::path_key(rel))) paths.push_back(space.slug + "/" + rel);
    if (paths.empty()) return {};
    if (pull_is_landing(space.id)) {
        watcher_log()->info(
            "watcher: a pull is landing in project {}; its {} indexed file(s) not on disk yet are "
            "arriving, not deleted (the next pass converges)",
            space.id.hyphenated(), paths.size());
        return {};
    }
    std::vector<std::string> removed;
    for (const auto& row : commit_batch_delete(ctx.index, ctx.workspace, *identity, paths))
        removed.push_back(row.rel_path);
    return removed;
}

}  // namespace

void startup_reconcile(const ReconcileContext& ctx) {
    std::vector<spaces::Project> spaces_of_ws;
    try {
        spaces_of_ws = spaces::workspace_spaces(ctx.index.pool, ctx.workspace.id);
    } catch (const std::exception& e) {
        console("reconcile: failed to list projects of " + ctx.workspace.id.hyphenated() + ": " +
                display_chain(e));
        return;
    }
    for (const auto& space : spaces_of_ws) {
        if (space.mode != "managed") continue;
        const std::string id = space.id.hyphenated();
        fs::path folder;
        try {
            folder = spaces::space_folder(ctx.workspace, space);
        } catch (const std::exception& e) {
            console("reconcile: project " + id + " failed: " + display_chain(e));
            continue;
        }
        // The folder is walked and the rows read once, for both sweeps.
        std::optional<SpaceSnapshot> snap;
        try {
            if (is_folder(folder)) snap = snapshot_of(ctx.index.pool, space.id, folder);
            for (const auto& rel : converge_deleted(ctx, space, snap ? &*snap : nullptr))
                emit_file_deleted(ctx.emit, space.id, rel);
        } catch (const std::exception& e) {
            console("reconcile: project " + id + " failed: " + display_chain(e));
        }
        try {
            adds_sweep(ctx, space, folder, snap ? &*snap : nullptr);
        } catch (const std::exception& e) {
            console("reconcile: adds sweep of " + id + " failed: " + display_chain(e));
        }
        try {
            auto stranded = scan_stranded_files(ctx, space, false);
            if (!stranded.empty())
                watcher_log()->warn("reconcile: re-committed {} stranded file(s) in project {}",
                                    stranded.size(), id);
        } catch (const std::exception& e) {
            console("reconcile: stranded sweep of " + id + " failed: " + display_chain(e));
        }
        try {
            if (auto n = scan_blob_pointer_rows(ctx, space); n > 0)
                watcher_log()->warn("reconcile: restored {} blob row(s) in project {}", n, id);
        } catch (const std::exception& e) {
            console("reconcile: blob rows of " + id + " failed: " + display_chain(e));
        }
        try {
            (void)run_blob_heal(ctx, space, folder);
        } catch (const std::exception& e) {
            console("reconcile: blob heal of " + id + " failed: " + display_chain(e));
        }
        run_blob_cache_janitor(ctx, space, folder);
    }
}

}  // namespace halvo::watcher
