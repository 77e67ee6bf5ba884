// Blob pointers: the small text a Space repository commits in place of a large file kept in object
// storage, its reader and writer, and the listing of the pointers committed in a repository's head.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

struct git_repository;

namespace halvo::vault {

// A pointer is never longer than this.
inline constexpr std::uint64_t kBlobPointerMaxBytes = 256;

struct BlobPointer {
    std::string sha256;  // 64 lower-case hexadecimal digits
    std::uint64_t size = 0;
    bool operator==(const BlobPointer&) const = default;
};

// `read_blob_pointer`: at most 256 bytes of the three lines "kaddis-blob v1", "sha256 {64 hex}",
// "size {decimal}", each ended by a line feed (a carriage return before it allowed); none
// otherwise. Never fails.
std::optional<BlobPointer> read_blob_pointer(std::string_view bytes);
// The pointer text as the indexing writes it (every line ends in a line feed).
std::string blob_pointer_text(const BlobPointer& p);
// `read_blob_pointer_file`: the pointer a small regular file (not a link) holds.
std::optional<BlobPointer> read_blob_pointer_file(const std::filesystem::path& full);

// `head_blob_pointers`: every blob pointer committed in the head's tree with its Space-relative
// path, in pre-order; empty when HEAD cannot be read or peeled to a tree. Never fails.
std::vector<std::pair<std::string, BlobPointer>> head_blob_pointers(git_repository* repo);

}  // namespace halvo::vault
