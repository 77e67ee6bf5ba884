// The batch application: the removals through the batch delete, the changes through the indexing
// of changed paths, then the events, the local-only counts and the collection re-checks.
#include "watcher/batch_events.hpp"

#include <algorithm>
#include <iostream>

#include "core/error.hpp"
#include "core/record.hpp"
#include "watcher/batch_delete.hpp"
#include "watcher/indexing.hpp"

namespace halvo::watcher {

namespace {

struct FileEventPayload {
    std::string project_id;
    std::string rel_path;
};
HALVO_RECORD(FileEventPayload, HALVO_F("project_id", project_id), HALVO_F("rel_path", rel_path))

struct LocalOnlyPayload {
    std::string project_id;
    std::int64_t local_only = 0;
};
HALVO_RECORD(LocalOnlyPayload, HALVO_F("project_id", project_id), HALVO_F("local_only", local_only))

constexpr std::string_view kSchemaTail = "/_collection.yaml";

void emit_quietly(const EmitFn& emit, const std::string& event, const std::string& payload) {
    if (!emit) return;
    try {
        emit(event, payload);
    } catch (const std::exception&) {
        // A window that cannot take the event misses it; the index is right either way.
    }
}

}  // namespace

bool is_agent_skill_file(std::string_view path) {
    if (!path.ends_with("/SKILL.md")) return false;
    std::string_view dirs = path.substr(0, path.size() - 9);
    std::size_t at = 0;
    while (at <= dirs.size()) {
        std::size_t next = dirs.find('/', at);
        if (next == std::string_view::npos) next = dirs.size();
        if (dirs.substr(at, next - at) == ".agents") return true;
        at = next + 1;
    }
    return false;
}

std::string file_event_payload(const Uuid& space_id, const std::string& rel_path) {
    return rec::write(FileEventPayload{space_id.hyphenated(), rel_path});
}

void emit_file_deleted(const EmitFn& emit, const Uuid& space_id, const std::string& rel_path) {
    auto payload = file_event_payload(space_id, rel_path);
    emit_quietly(emit, "file-changed", payload);
    emit_quietly(emit, "doc-deleted", payload);
}

void emit_file_changed(const EmitFn& emit, const Uuid& space_id, const std::string& rel_path) {
    emit_quietly(emit, "file-changed", file_event_payload(space_id, rel_path));
    if (is_agent_skill_file(rel_path)) emit_quietly(emit, "capabilities://changed", "null");
}

std::int64_t count_local_only_files(const db::Pool& pool, const Uuid& space_id) {
    return pool
        .query_one(
            "select count(*) as n from files where project_id = $1 and local_only and "
            "coalesce(local_only_reason, '') <> 'agent-data'",
            {space_id})
        .int64("n");
}

std::vector<std::string> process_event_batch(const ChangeBatch& batch, const IndexContext& ctx,
                                             const spaces::Workspace& workspace,
                                             const Author& author, const EmitFn& emit,
                                             const SweepHooks& hooks) {
    std::vector<std::string> deletes;
    std::vector<std::string> changes;
    for (const auto& [path, gone] : batch) (gone ? deletes : changes).push_back(path);
    std::sort(deletes.begin(), deletes.end());
    std::sort(changes.begin(), changes.end());

    if (!deletes.empty()) {
        try {
            auto removed = commit_batch_delete(ctx, workspace, author, deletes);
            bool skill = false;
            for (const auto& row : removed) {
                emit_file_deleted(emit, row.project_id, row.rel_path);
                skill = skill || is_agent_skill_file(row.rel_path);
            }
            if (skill) emit_quietly(emit, "capabilities://changed", "null");
        } catch (const std::exception& e) {
            std::cerr << "watcher: failed to process a batch of deletes: " << display_chain(e)
                      << std::endl;
        }
    }
    if (changes.empty()) return {};

    std::vector<IndexOutcome> outcomes;
    try {
        outcomes = index_changed_paths(ctx, workspace, changes, author, false);
    } catch (const std::exception& e) {
        std::cerr << "watcher: failed to process a batch of changes: " << display_chain(e)
                  << std::endl;
        return {};
    }
    std::vector<std::pair<Uuid, std::string>> collections;
    std::vector<Uuid> local_only;
    std::vector<std::string> still_changing;
    bool skill = false;
    for (const auto& o : outcomes) {
        switch (o.kind) {
            case IndexOutcome::Kind::Committed: {
                if (!o.file) break;
                const auto& rel = o.file->rel_path;
                skill = skill || is_agent_skill_file(rel);
                if (rel.size() >= kSchemaTail.size() && rel.ends_with(kSchemaTail))
                    collections.emplace_back(o.file->project_id,
                                             rel.substr(0, rel.size() - kSchemaTail.size()));
                emit_quietly(emit, "file-changed",
                             file_event_payload(o.file->project_id, o.file->rel_path));
                break;
            }
            case IndexOutcome::Kind::LocalOnly:
                if (o.file && std::find(local_only.begin(), local_only.end(), o.file->project_id) ==
                                  local_only.end())
                    local_only.push_back(o.file->project_id);
                break;
            case IndexOutcome::Kind::Requeue:
                still_changing.push_back(o.requeue);
                break;
            default:
                break;
        }
    }
    if (skill) emit_quietly(emit, "capabilities://changed", "null");
    for (const auto& space : local_only) {
        std::int64_t n = 0;
        try {
            n = count_local_only_files(ctx.pool, space);
        } catch (const std::exception&) {
            // The Space is still announced; its count reads 0 until the next change.
        }
        emit_quietly(emit, "local-only-changed",
                     rec::write(LocalOnlyPayload{space.hyphenated(), n}));
    }
    for (const auto& [space, folder] : collections) {
        if (!hooks.revalidate_collection) continue;
        try {
            hooks.revalidate_collection(ctx.pool, folder, space);
        } catch (const std::exception& e) {
            std::cerr << "watcher: reconcile orphans failed for " << folder << ": "
                      << display_chain(e) << std::endl;
        }
    }
    return still_changing;
}

}  // namespace halvo::watcher
