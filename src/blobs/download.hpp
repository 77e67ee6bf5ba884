// Blob download and restore: one pointer path of a Space turned back into verified bytes, from the
// park cache when a good copy waits there, else from object storage through a presigned GET.
#pragma once

#include <filesystem>
#include <string>

#include "blobs/park_cache.hpp"
#include "blobs/progress.hpp"
#include "cloud/session.hpp"
#include "core/cancel.hpp"
#include "core/ids.hpp"

namespace halvo::blobs {

// `fetch_blob`: on return the target holds the blob's verified bytes, or content that is not a
// pointer (the user's bytes always win; a download that lost is parked). Nothing reaches the
// target before its digest (and a non-zero size) was checked, and bytes are placed by rename.
// Throws the SpacePathError, the presign call's error, "GET blob from R2: ...", the R2Status
// refusal, an I/O error, or "blob {} arrived corrupt (sha/size mismatch); reported for repair,
// retrying" (after one repair report).
void fetch_blob(cloud::SessionAccess& access, const Uuid& space,
                const std::filesystem::path& space_folder, const std::string& rel_path,
                const BlobPointer& pointer, const SyncProgress& progress,
                const CancellationToken& token = process_token());

}  // namespace halvo::blobs
