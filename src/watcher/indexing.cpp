// The indexing entry points: the gates in their fixed order, per-Space batches closed at 64
// entries or 16 MiB of content, and the standard-error lines of per-path and per-batch failures.
#include "watcher/indexing.hpp"

#include <iostream>
#include <map>

#include "core/best_effort.hpp"
#include "core/text.hpp"
#include "vault/link_targets.hpp"
#include "watcher/path_gates.hpp"

namespace halvo::watcher {
namespace fs = std::filesystem;

namespace {

struct Gated {
    SpaceLookup lookup;
    fs::path full;
    fs::path folder;
};

// Gates 1 to 6; none when the path is left out. Throws the Space lookup's error.
std::optional<Gated> pass_gates(const IndexContext& ctx, const spaces::Workspace& workspace,
                                const std::string& path, SplitPendingCache& split_cache,
                                SpaceRowCache& rows) {
    fs::path full = fs::path(workspace.root_path) / fs::path(text::replace_all(path, "\\", "/"));
    if (!watcher::is_regular_file(full)) return std::nullopt;
    auto lookup = project_by_workspace_slug(ctx.pool, workspace, path, rows);
    if (!lookup) return std::nullopt;
    if (split_pending_dirs_of(ctx.pool, lookup->space, lookup->rel_path, split_cache))
        return std::nullopt;
    if (ctx.held && ctx.held->is_held(lookup->space.id, lookup->rel_path)) return std::nullopt;
    fs::path folder = spaces::space_folder(workspace, lookup->space);
    if (link_on_the_way(folder, full) || rel_link_on_the_way(folder, lookup->disk_rel))
        return std::nullopt;
    return Gated{std::move(*lookup), std::move(full), std::move(folder)};
}

HashedEntry hash_entry(const Gated& g, bool syncs_with_cloud) {
    auto result = hash_files_task(g.full, g.folder, g.lookup.rel_path, syncs_with_cloud);
    return HashedEntry{g.lookup.rel_path, g.lookup.disk_rel, std::move(result.kind), result.stat};
}

struct SpaceBatch {
    SpaceRow space;
    std::vector<HashedEntry> entries;
    std::uint64_t content_bytes = 0;
};

}  // namespace

std::optional<IndexOutcome> index_written_path(const IndexContext& ctx,
                                               const spaces::Workspace& workspace,
                                               const std::string& path, const Author& author) {
    SplitPendingCache split_cache;
    SpaceRowCache rows;
    auto gated = pass_gates(ctx, workspace, path, split_cache, rows);
    if (!gated) return std::nullopt;
    bool syncs = space_remote_kind(ctx.pool, gated->lookup.space.id);
    auto entry = hash_entry(*gated, syncs);
    IndexBatch batch{{std::move(entry)}, workspace, gated->lookup.space, author, false};
    auto outcomes = apply_index_batch(ctx, batch);
    if (outcomes.empty() || outcomes.back().kind == IndexOutcome::Kind::Skipped)
        return std::nullopt;
    return outcomes.back();
}

std::vector<IndexOutcome> commit_index_batch(const IndexContext& ctx,
                                             std::vector<HashedEntry> entries,
                                             const spaces::Workspace& workspace,
                                             const SpaceRow& space, const Author& author,
                                             bool compare_with_head) {
    try {
        return apply_index_batch(
            ctx, IndexBatch{std::move(entries), workspace, space, author, compare_with_head});
    } catch (const std::exception& e) {
        std::cerr << "watcher: batch commit of project " << space.id.hyphenated()
                  << " failed: " << display_chain(e) << std::endl;
        return {};
    }
}

std::vector<IndexOutcome> index_changed_paths(const IndexContext& ctx,
                                              const spaces::Workspace& workspace,
                                              const std::vector<std::string>& paths,
                                              const Author& author, bool compare_with_head) {
    std::vector<IndexOutcome> outcomes;
    std::vector<SpaceBatch> batches;
    std::map<Uuid, bool> remote_kind;
    SplitPendingCache split_cache;
    SpaceRowCache space_rows;
    auto commit = [&](SpaceBatch& b) {
        auto entries = std::move(b.entries);
        b.entries.clear();
        b.content_bytes = 0;
        auto records = commit_index_batch(ctx, std::move(entries), workspace, b.space, author,
                                          compare_with_head);
        for (auto& r : records) outcomes.push_back(std::move(r));
    };
    auto queue_and_commit_paths = [&] {
        for (const auto& path : paths) {
            auto gated = pass_gates(ctx, workspace, path, split_cache, space_rows);
            if (!gated) continue;
            const Uuid space_id = gated->lookup.space.id;
            auto known = remote_kind.find(space_id);
            if (known == remote_kind.end())
                known = remote_kind.emplace(space_id, space_remote_kind(ctx.pool, space_id)).first;
            HashedEntry entry;
            try {
                entry = hash_entry(*gated, known->second);
            } catch (const std::exception& e) {
                std::cerr << "watcher: failed to prepare " << path << ": " << display_chain(e)
                          << std::endl;
                continue;
            }
            SpaceBatch* batch = nullptr;
            for (auto& b : batches)
                if (b.space.id == space_id) batch = &b;
            if (!batch) {
                batches.push_back(SpaceBatch{gated->lookup.space, {}, 0});
                batch = &batches.back();
            }
            if (const auto* c = std::get_if<ContentEntry>(&entry.kind))
                batch->content_bytes += c->bytes.size();
            batch->entries.push_back(std::move(entry));
            if (batch->entries.size() >= kBatchEntries ||
                batch->content_bytes >= kBatchContentBytes)
                commit(*batch);
        }
        for (auto& b : batches)
            if (!b.entries.empty()) commit(b);
    };
    // A change of many batches (a cold index, a large pull) re-resolves broken links once at its
    // end, not once a batch: each batch's pass scanned every broken link of the index, which made
    // a cold index quadratic in its links. The pass also runs when a batch fails half-way.
    std::optional<vault::HeldReresolution> hold;
    if (paths.size() > kBatchEntries) hold.emplace();
    auto finish_many_batches = [&] {
        if (!hold) return;
        hold.reset();
        best_effort("halvo_lib::watcher", "re-resolving broken links after the batches",
                    [&] { vault::reresolve_broken_links(vault::Executor(ctx.pool)); });
    };
    try {
        queue_and_commit_paths();
    } catch (...) {
        finish_many_batches();
        throw;
    }
    finish_many_batches();
    return outcomes;
}

}  // namespace halvo::watcher
