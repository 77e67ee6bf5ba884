// The blob repair sweep: for each digest the cloud says a Space owes, re-queue the local files
// that still hold its bytes, or upload the bytes from the park cache.
#pragma once

#include <filesystem>

#include "blobs/progress.hpp"
#include "cloud/session.hpp"
#include "core/ids.hpp"
#include "db/pool.hpp"

namespace halvo::blobs {

// `repair_blob_uploads`: throws only a database error; a missing or unreadable owed list ends the
// sweep with success after a debug line, and a failed park-cache upload is a warning.
void repair_blob_uploads(cloud::SessionAccess& access, const db::Pool& pool,
                         const std::filesystem::path& space_folder, const SyncProgress& progress,
                         const Uuid& space);

}  // namespace halvo::blobs
