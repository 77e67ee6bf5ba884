// The hand-back of a split folder of the General Space: what only this computer holds in it is kept
// in the Personal Space under "From this machine" and committed there, then the folder leaves.
// (It belongs with the Spaces split; it lives here because it drives the indexing entry points.)
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "spaces/workspaces.hpp"
#include "watcher/services.hpp"
#include "watcher/space_lookup.hpp"

namespace halvo::watcher {

struct SplitFolder {
    std::string dir;
    Uuid project_id;
    std::optional<std::string> baseline_commit;
};

// What the Spaces reconcile measures in a split folder: the paths only this computer has and the
// blob-pointer files under it (paths relative to the General's folder).
struct LocalOnlyMeasure {
    struct PointerFile {
        std::string path;
        std::string sha256;
        std::uint64_t size = 0;
    };
    std::vector<std::string> only_here;
    std::vector<PointerFile> pointer_files;
};

// `measure_local_only_work`: none when it cannot tell. Wired by `app` (the Spaces reconcile owns
// it); throws a database error.
using MeasureLocalOnlyWork = std::function<std::optional<LocalOnlyMeasure>(
    const std::filesystem::path& general_folder, const SpaceRow& general,
    const SplitFolder& folder)>;

// `files_only_here`: the measure's paths plus every pointer file whose blob upload the General's
// rows do not record as landed, sorted in byte order.
std::vector<std::string> files_only_here(const db::Pool& pool, const LocalOnlyMeasure& measure,
                                         const Uuid& general_id);

// `clear_folder_index_rows`: the General's conflict, collection, page and file rows under the
// folder.
void clear_folder_index_rows(const db::Pool& pool, const Uuid& general_id, const std::string& dir);

struct KeptFiles {
    std::string kept_at;
    std::size_t count = 0;
};

// `keep_local_only_files`: moves the listed files into the Personal's "From this machine" place
// (chosen once per folder and reused), indexes and commits them there, and records the count.
KeptFiles keep_local_only_files(const IndexContext& ctx, const spaces::Workspace& workspace,
                                const std::filesystem::path& general_folder,
                                const SplitFolder& folder, const std::vector<std::string>& list);

// `hand_back_unjoined_folder`: measure, keep what only this computer has, set the folder aside
// where it can still be recovered, clear its rows and record it.
void hand_back_unjoined_folder(const IndexContext& ctx, const spaces::Workspace& workspace,
                               const std::filesystem::path& general_folder, const SpaceRow& general,
                               const SplitFolder& folder, const MeasureLocalOnlyWork& measure);

// Where a handed-back folder is set aside: `.git/kaddis-handback` of the General's folder.
std::filesystem::path handback_recovery_dir(const std::filesystem::path& general_folder);

}  // namespace halvo::watcher
