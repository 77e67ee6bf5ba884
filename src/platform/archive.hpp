// Extraction of .tar.gz archives below a folder: entry names that stay inside, no devices, caps on
// entries and expanded bytes, permissions kept to at most 0755 and no owner restored.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string_view>

namespace halvo::platform {

struct ExtractOptions {
    // Names the archive in error texts: "the {noun} entry {name} is a link".
    std::string_view noun = "archive";
    // Symbolic links are accepted when their relative target stays inside the tree.
    bool relative_links = false;
    std::size_t max_entries = 100'000;
    std::uint64_t max_expanded_bytes = 4ull << 30;
};

// Extracts into the existing, empty folder `dest`. Absolute names, "..", hard links, devices and
// (unless allowed) symbolic links are refused; an entry's data may not outgrow its header's size.
// Throws halvo::Error; what was written before the failure stays for the caller to remove.
void extract_tar_gz_file(const std::filesystem::path& archive, const std::filesystem::path& dest,
                         const ExtractOptions& options);
void extract_tar_gz_bytes(std::string_view bytes, const std::filesystem::path& dest,
                          const ExtractOptions& options);

}  // namespace halvo::platform
