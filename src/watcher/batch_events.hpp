// The application of one coalesced batch (removals first, then changes) with the front-end events
// it announces, and the two file event emitters the agent manager receives at start-up.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "spaces/workspaces.hpp"
#include "watcher/coalescer.hpp"
#include "watcher/services.hpp"

namespace halvo::watcher {

// Emits one front-end event to every window (payload as JSON text); failures are ignored.
using EmitFn = std::function<void(const std::string& event, const std::string& payload)>;

// The services of the batch application and the sweeps that other subsystems fill.
struct SweepHooks {
    // `revalidate_collection`: re-checks a collection's records after its schema file changed
    // (folder Space-relative, without a trailing "/"). None: nothing to re-check yet.
    std::function<void(const db::Pool&, const std::string& folder, const Uuid& space_id)>
        revalidate_collection;
};

// `is_agent_skill_file`: ends with "/SKILL.md" and a component other than the last is ".agents".
bool is_agent_skill_file(std::string_view path);

// `FileEventPayload` as JSON text: {"project_id", "rel_path"}.
std::string file_event_payload(const Uuid& space_id, const std::string& rel_path);

// `emit_file_deleted`: "file-changed", then "doc-deleted".
void emit_file_deleted(const EmitFn& emit, const Uuid& space_id, const std::string& rel_path);
// `emit_file_changed`: "file-changed", then "capabilities://changed" for an agent skill file.
void emit_file_changed(const EmitFn& emit, const Uuid& space_id, const std::string& rel_path);

// `count_local_only_files`: local-only rows of the Space other than agent data.
std::int64_t count_local_only_files(const db::Pool& pool, const Uuid& space_id);

// `process_event_batch`: applies the batch and gives the root-relative paths still being written.
// Never fails: failures are written to standard error.
std::vector<std::string> process_event_batch(const ChangeBatch& batch, const IndexContext& ctx,
                                             const spaces::Workspace& workspace,
                                             const Author& author, const EmitFn& emit,
                                             const SweepHooks& hooks);

}  // namespace halvo::watcher
