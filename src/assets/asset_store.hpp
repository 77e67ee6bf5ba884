// The embedded asset store: the front end's files as Brotli streams keyed by URL path, found
// through perfect-hash tables, with the SHA-256 script sources that the pages' policies admit.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace halvo::assets {

// One source of a policy directive, "'sha256-<base64>'" (53 characters), ready to stand in it.
struct CspHashSource {
    enum class Kind { script, style };
    Kind kind = Kind::script;
    std::string source;
    bool operator==(const CspHashSource&) const = default;
};

// SipHash-1-3 with the 128-bit key (k0, k1): the perfect-hash tables hash each key once with it.
std::uint64_t siphash13(std::string_view bytes, std::uint64_t k0, std::uint64_t k1);

// A perfect-hash table over a pack: the key's hash picks a displacement pair, the pair places the
// key in its one slot, and a comparison of the key's bytes decides. No probing.
class PerfectHashMap {
  public:
    PerfectHashMap() = default;
    PerfectHashMap(std::string_view pack, std::uint64_t hash_key, std::uint32_t disp_count,
                   std::uint32_t disp_off, std::uint32_t entry_count, std::uint32_t entry_off);
    std::optional<std::string_view> find(std::string_view key) const;
    std::size_t size() const { return count_; }
    // Entry i (key, value) in table order.
    std::pair<std::string_view, std::string_view> entry(std::size_t i) const;

  private:
    std::string_view pack_;
    std::uint64_t key_ = 0;
    std::uint32_t disps_ = 0, disp_off_ = 0, count_ = 0, entry_off_ = 0;
};

// The three constant parts: files, their script hashes, and the pages' own hashes. A view over a
// pack that lives as long as the store (the executable's embedded bytes, or a test's buffer).
class AssetStore {
  public:
    // Reads a pack; throws halvo::Error when it is not a well-formed pack.
    static AssetStore from_pack(std::string_view pack);
    // The pack linked into this executable.
    static const AssetStore& embedded();

    // The file's bytes, decompressed into a new buffer; nothing for an unknown key or a stream that
    // does not decode. Nothing is cached: every call decompresses again.
    std::optional<std::string> lookup_asset(std::string_view key) const;
    // Every file in table order with its stored (compressed) bytes.
    std::vector<std::pair<std::string_view, std::string_view>> iterate_assets() const;
    // The page's own sources (none when the key is not a page) followed by every script source.
    std::vector<CspHashSource> page_csp_hashes(std::string_view key) const;

    std::size_t file_count() const { return files_.size(); }
    std::size_t script_hash_count() const { return script_hashes_.size(); }

  private:
    PerfectHashMap files_;
    PerfectHashMap pages_;
    std::vector<CspHashSource> script_hashes_;
};

// One complete Brotli stream decoded with 4096-byte working buffers; nothing when it ends early or
// does not decode.
std::optional<std::string> brotli_decode(std::string_view stored);

}  // namespace halvo::assets
