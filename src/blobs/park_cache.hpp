// The park cache of a Space (`.git/kaddis-blob-cache`): blob bytes waiting by digest, temporary
// download names, parking a finished download that lost its race, the streaming file digest and
// the check that a file holds exactly a pointer's blob.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <utility>

#include "watcher/hashing.hpp"

namespace halvo::blobs {

using watcher::BlobPointer;

// `sha256_file` on a path: the digest text and byte count of the file read in 1 MiB pieces (also
// called `hash_file_at`). Throws "open for hashing: {path}" or the read error.
std::pair<std::string, std::uint64_t> hash_file_at(const std::filesystem::path& path);

// Space folder joined with ".git/kaddis-blob-cache".
std::filesystem::path blob_cache_dir(const std::filesystem::path& space);
std::filesystem::path blob_cache_entry(const std::filesystem::path& space,
                                       const std::string& sha256);

// `park_in_blob_cache`: renames `source` to the digest's entry (replacing it) and stamps the park
// time. Throws the folder's error or "park {source} -> blob cache".
void park_in_blob_cache(const std::filesystem::path& space, const std::filesystem::path& source,
                        const std::string& sha256);

// `blob_cache_temp_path`: a fresh "{digest}.{pid}.{n}.tmp" name in the cache folder (not created).
std::filesystem::path blob_cache_temp_path(const std::filesystem::path& space,
                                           const std::string& sha256);

// `park_lost_download`: moves a verified download into the digest's entry; when that fails, warns
// and deletes it. Never fails.
void park_lost_download(const std::filesystem::path& space, const std::filesystem::path& download,
                        const std::string& sha256, const std::string& winner,
                        const std::string& where);

// `file_matches_blob`: the file's length is the pointer's size and its digest the pointer's
// (byte for byte: an upper-case digest never matches). Never fails.
bool file_matches_blob(const std::filesystem::path& file, const BlobPointer& pointer);

// `sweep_blob_cache` is the watcher's janitor (watcher/repo_jobs.hpp), which its start-up
// reconcile calls with the digests it still needs.

}  // namespace halvo::blobs
