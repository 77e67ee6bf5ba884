// Machine poll answer, repository compaction marker, attachment upload answer, and the results
// and progress payloads of a few workspace commands, with the poll interval and link suffix rules.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/record.hpp"

namespace halvo::records {

struct CollectRequest {
    std::string request_id;
};
HALVO_RECORD(CollectRequest, HALVO_F("request_id", request_id))

struct MachineAnswer {
    std::optional<std::uint64_t> next_poll_seconds;
    std::optional<CollectRequest> collect;
};
HALVO_RECORD(MachineAnswer, HALVO_F("next_poll_seconds", next_poll_seconds),
             HALVO_F("collect", collect))

constexpr std::chrono::seconds kFirstMachinePollInterval{120};
// The interval after an answer: the asked seconds within 30 to 3600, else the current one.
std::chrono::seconds next_machine_poll_interval(std::chrono::seconds current,
                                                const MachineAnswer& answer);

// The compaction marker kept in a repository's .git folder (written pretty, version 2).
struct Marker {
    std::uint32_t version = 2;
    std::string pack, head;
    Timestamp at{};
    std::uint64_t objects = 0, packs_after = 0, loose_after = 0;
    std::string mode;  // "incremental", "full" or "rebase"
    std::optional<Timestamp> full_at;
};
HALVO_RECORD(Marker, HALVO_F("version", version), HALVO_F("pack", pack), HALVO_F("head", head),
             HALVO_F("at", at), HALVO_F("objects", objects), HALVO_F("packs_after", packs_after),
             HALVO_F("loose_after", loose_after), HALVO_F("mode", mode).dflt(),
             HALVO_F("full_at", full_at))

struct Uploaded {
    std::string id;
};
HALVO_RECORD(Uploaded, HALVO_F("id", id))

struct ReconcileProgress {
    std::string project_id, name, kind, state;  // state: "running" or "done"
    bool essential = false;
};
HALVO_RECORD(ReconcileProgress, HALVO_F("projectId", project_id), HALVO_F("name", name),
             HALVO_F("kind", kind), HALVO_F("state", state), HALVO_F("essential", essential))

struct HomeProjectSpace {
    Uuid project_id;
    std::string name;
};
HALVO_RECORD(HomeProjectSpace, HALVO_F("projectId", project_id), HALVO_F("name", name))

struct RetainedFile {
    std::string rel_path;
    std::string reason;  // the index's local-only reason, or "retained"
};
HALVO_RECORD(RetainedFile, HALVO_F("rel_path", rel_path), HALVO_F("reason", reason))

struct ImportSummary {
    std::string dest_rel;
    std::uint64_t copied = 0;
    std::vector<RetainedFile> retained;
    std::uint64_t junk_skipped = 0;
};
HALVO_RECORD(ImportSummary, HALVO_F("dest_rel", dest_rel), HALVO_F("copied", copied),
             HALVO_F("retained", retained), HALVO_F("junk_skipped", junk_skipped))

struct ClaudeSignInPayload {
    std::string url;
};
HALVO_RECORD(ClaudeSignInPayload, HALVO_F("url", url))

// The display text of the error raised when a folder of the same name, with work of its own,
// already exists in the project's own Space.
constexpr std::string_view kDuplicateTargetText =
    "a folder with this name already exists in the project's own Space, with work of its own. "
    "Keep one of the two.";

// The path-suffix tier of link resolution: the candidate's path, lower-cased and without its
// trailing ".md" endings, ends with the (already lower-cased) target.
bool path_suffix_matches(std::string_view rel_path, std::string_view lowered_target);

}  // namespace halvo::records
