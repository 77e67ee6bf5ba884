// The update package on disk: a capped, stall-limited, cancellable download that hashes as it
// streams; the secure extraction of its .tar.gz; and the swap of the extracted tree into place.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <string>

#include "core/cancel.hpp"
#include "http/client.hpp"
#include "updates/minisign.hpp"

namespace halvo::updates {

struct DownloadLimits {
    std::uint64_t max_bytes = 1ull << 30;
    // The download fails when no byte arrives for this long.
    std::chrono::milliseconds stall_limit{30'000};
    int max_redirects = 5;
};

struct DownloadedFile {
    std::filesystem::path path;
    std::uint64_t size = 0;
    std::string sha256;
    Blake2b512 blake2b{};
};

// Downloads `url` into the new file `dest` (created owner-only, never replacing a file), following
// at most `max_redirects` redirects. Throws halvo::Error; a partial file is removed.
DownloadedFile download_to_file(const http::Client& client, const std::string& url,
                                const std::filesystem::path& dest, const DownloadLimits& limits,
                                const CancellationToken& token = process_token());

struct ExtractLimits {
    std::size_t max_entries = 100'000;
    std::uint64_t max_expanded_bytes = 4ull << 30;
};

// Extracts the .tar.gz `archive` into the existing empty folder `dest`. Only plain files and
// folders are accepted; links, devices, absolute paths and ".." are refused, permissions are kept
// to at most 0755. Throws halvo::Error.
void extract_package(const std::filesystem::path& archive, const std::filesystem::path& dest,
                     const ExtractLimits& limits);

// Puts the folder `staged` in the place of `installed` with renames on one file system; afterwards
// `staged` holds the tree that was installed. Throws halvo::Error and leaves `installed` as it was.
void swap_into_place(const std::filesystem::path& staged, const std::filesystem::path& installed);

}  // namespace halvo::updates
