// The start-up reconcile of a workspace (deletes and adds sweeps, stranded and pointer scans, blob
// heal and blob cache janitor per managed Space) and the scans it shares with sync.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "spaces/workspaces.hpp"
#include "watcher/batch_events.hpp"
#include "watcher/hashing.hpp"
#include "watcher/services.hpp"

namespace halvo::watcher {

// The blob store services the heal uses (the blob store fills them; empty: nothing is fetched).
struct BlobServices {
    // `fetch_blob`: puts the blob's bytes at the Space folder joined with the path, checking the
    // digest and, when given, the size. Throws; an error from a failed request carries its status
    // as an `HttpStatus` payload.
    std::function<void(const spaces::Project&, const std::filesystem::path& folder,
                       const std::string& rel, const std::string& sha256,
                       std::optional<std::uint64_t> size)>
        fetch_blob;
    // `blob_report`: tells the cloud that the object store lost a blob. Never fails.
    std::function<void(const std::string& sha256, const Uuid& space_id)> blob_report;
};

// A failed fetch's HTTP status, carried as a payload of the error.
struct HttpStatus {
    int status = 0;
};

// Everything one reconcile run works with.
struct ReconcileContext {
    IndexContext index;
    spaces::Workspace workspace;
    EmitFn emit;
    SweepHooks sweeps;
    BlobServices blobs;
    // Whether a pull is landing is not a hook: sync marks it in the one registry
    // (watcher/pull_landing.hpp) that the delete converge and the document store both ask.
};

// `converge_deleted_files` (also known as `converge_deletes`, `note_pull_landing`,
// `land_pull_in_index`): rows of files gone from a managed Space folder are removed and their
// removal committed in one batch; rows behind a link or inside a Python environment are only
// forgotten, held paths and files present under another composition or letter case are left, and
// nothing is deleted while a pull lands, for a Space whose access is lost or without a local
// identity. A missing Space folder is not a delete. Gives the removed paths.
std::vector<std::string> converge_deleted_files(const ReconcileContext& ctx,
                                                const spaces::Project& space);

// `scan_stranded_files`: rows whose last commit the repository no longer has are indexed again.
std::vector<std::string> scan_stranded_files(const ReconcileContext& ctx,
                                             const spaces::Project& space, bool scan_without_head);

// `scan_blob_pointer_rows`: rows of blob pointers committed at HEAD restored; how many.
std::uint64_t scan_blob_pointer_rows(const ReconcileContext& ctx, const spaces::Project& space);

// `run_blob_heal`: files of blob rows that are missing or still a pointer are fetched; the paths
// materialised. Throws only when the rows cannot be read.
std::vector<std::string> run_blob_heal(const ReconcileContext& ctx, const spaces::Project& space,
                                       const std::filesystem::path& folder);

// `run_blob_cache_janitor`: cached blobs no row, pointer or conflict needs are dropped once old.
void run_blob_cache_janitor(const ReconcileContext& ctx, const spaces::Project& space,
                            const std::filesystem::path& folder);

// `startup_reconcile`: every managed Space of the workspace, oldest first, six steps each; every
// failure is one console line and the run goes on.
void startup_reconcile(const ReconcileContext& ctx);

}  // namespace halvo::watcher
