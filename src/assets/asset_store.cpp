// The pack reader, SipHash-1-3, the perfect-hash lookup and Brotli decoding of the asset store.
#include "assets/asset_store.hpp"

#include <brotli/decode.h>

#include <cstring>

#include "core/error.hpp"

extern "C" {
extern const char halvo_asset_pack[];
extern const char halvo_asset_pack_end[];
}

namespace halvo::assets {
namespace {

constexpr std::size_t kHeaderSize = 72;

std::uint32_t u32_at(std::string_view p, std::size_t off) {
    std::uint32_t v = 0;
    std::memcpy(&v, p.data() + off, 4);  // little-endian, as the packer writes
    return v;
}

std::uint64_t u64_at(std::string_view p, std::size_t off) {
    std::uint64_t v = 0;
    std::memcpy(&v, p.data() + off, 8);
    return v;
}

inline std::uint64_t rotl(std::uint64_t x, int b) {
    return (x << b) | (x >> (64 - b));
}

// A range of the pack, checked once when the pack is read.
void check_range(std::string_view pack, std::uint64_t off, std::uint64_t len, const char* what) {
    if (off > pack.size() || len > pack.size() - off)
        throw Error(std::string("asset pack: ") + what + " lies outside the pack");
}

}  // namespace

std::uint64_t siphash13(std::string_view bytes, std::uint64_t k0, std::uint64_t k1) {
    std::uint64_t v0 = 0x736f6d6570736575ULL ^ k0, v1 = 0x646f72616e646f6dULL ^ k1;
    std::uint64_t v2 = 0x6c7967656e657261ULL ^ k0, v3 = 0x7465646279746573ULL ^ k1;
    auto round = [&] {
        v0 += v1, v1 = rotl(v1, 13), v1 ^= v0, v0 = rotl(v0, 32);
        v2 += v3, v3 = rotl(v3, 16), v3 ^= v2;
        v0 += v3, v3 = rotl(v3, 21), v3 ^= v0;
        v2 += v1, v1 = rotl(v1, 17), v1 ^= v2, v2 = rotl(v2, 32);
    };
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    std::size_t n = bytes.size(), end = n - n % 8;
    for (std::size_t i = 0; i < end; i += 8) {
        std::uint64_t m = 0;
        for (int j = 7; j >= 0; --j) m = (m << 8) | p[i + j];
        v3 ^= m;
        round();
        v0 ^= m;
    }
    std::uint64_t b = static_cast<std::uint64_t>(n & 0xff) << 56;
    for (std::size_t j = 0; j < n - end; ++j)
        b |= static_cast<std::uint64_t>(p[end + j]) << (8 * j);
    v3 ^= b;
    round();
    v0 ^= b;
    v2 ^= 0xff;
    round();
    round();
    round();
    return v0 ^ v1 ^ v2 ^ v3;
}

PerfectHashMap::PerfectHashMap(std::string_view pack, std::uint64_t hash_key,
                               std::uint32_t disp_count, std::uint32_t disp_off,
                               std::uint32_t entry_count, std::uint32_t entry_off)
    : pack_(pack),
      key_(hash_key),
      disps_(disp_count),
      disp_off_(disp_off),
      count_(entry_count),
      entry_off_(entry_off) {
    if (count_ > 0 && disps_ == 0)
        throw Error("asset pack: a table has entries but no displacements");
    check_range(pack, disp_off, std::uint64_t(disp_count) * 8, "a displacement table");
    check_range(pack, entry_off, std::uint64_t(entry_count) * 16, "an entry table");
    for (std::size_t i = 0; i < count_; ++i) {
        auto at = entry_off_ + i * 16;
        check_range(pack, u32_at(pack, at), u32_at(pack, at + 4), "a key");
        check_range(pack, u32_at(pack, at + 8), u32_at(pack, at + 12), "a value");
    }
}

std::pair<std::string_view, std::string_view> PerfectHashMap::entry(std::size_t i) const {
    auto at = entry_off_ + i * 16;
    return {pack_.substr(u32_at(pack_, at), u32_at(pack_, at + 4)),
            pack_.substr(u32_at(pack_, at + 8), u32_at(pack_, at + 12))};
}

std::optional<std::string_view> PerfectHashMap::find(std::string_view key) const {
    if (count_ == 0) return std::nullopt;
    std::uint64_t h = siphash13(key, 0, key_);
    std::uint64_t g = h >> 42, f1 = (h >> 21) & 0x1fffff, f2 = h & 0x1fffff;
    auto d = disp_off_ + (g % disps_) * 8;
    std::uint64_t d1 = u32_at(pack_, d), d2 = u32_at(pack_, d + 4);
    auto [k, v] = entry((f2 + f1 * d1 + d2) % count_);
    if (k != key) return std::nullopt;
    return v;
}

AssetStore AssetStore::from_pack(std::string_view pack) {
    if (pack.size() < kHeaderSize || pack.substr(0, 8) != "HALVOPK1")
        throw Error("asset pack: not an asset pack");
    if (u32_at(pack, 8) != 1) throw Error("asset pack: unknown format version");
    if (u32_at(pack, 68) != pack.size()) throw Error("asset pack: truncated");
    AssetStore s;
    s.files_ = PerfectHashMap(pack, u64_at(pack, 16), u32_at(pack, 24), u32_at(pack, 28),
                              u32_at(pack, 12), u32_at(pack, 32));
    s.pages_ = PerfectHashMap(pack, u64_at(pack, 40), u32_at(pack, 48), u32_at(pack, 52),
                              u32_at(pack, 36), u32_at(pack, 56));
    std::uint32_t n = u32_at(pack, 60), off = u32_at(pack, 64);
    check_range(pack, off, std::uint64_t(n) * 8, "the script hashes");
    for (std::uint32_t i = 0; i < n; ++i) {
        auto at = off + i * 8;
        check_range(pack, u32_at(pack, at), u32_at(pack, at + 4), "a script hash");
        s.script_hashes_.push_back(
            {CspHashSource::Kind::script,
             std::string(pack.substr(u32_at(pack, at), u32_at(pack, at + 4)))});
    }
    return s;
}

const AssetStore& AssetStore::embedded() {
    static const AssetStore store = from_pack(std::string_view(
        halvo_asset_pack, static_cast<std::size_t>(halvo_asset_pack_end - halvo_asset_pack)));
    return store;
}

std::optional<std::string> brotli_decode(std::string_view stored) {
    BrotliDecoderState* st = BrotliDecoderCreateInstance(nullptr, nullptr, nullptr);
    if (!st) return std::nullopt;
    std::string out;
    out.reserve(stored.size());
    unsigned char in_buf[4096], out_buf[4096];
    std::size_t pos = 0;
    std::size_t avail_in = 0;
    const std::uint8_t* next_in = in_buf;
    BrotliDecoderResult r = BROTLI_DECODER_RESULT_NEEDS_MORE_INPUT;
    while (true) {
        if (r == BROTLI_DECODER_RESULT_NEEDS_MORE_INPUT) {
            if (pos >= stored.size()) break;  // the stream ended early
            avail_in = std::min(sizeof in_buf, stored.size() - pos);
            std::memcpy(in_buf, stored.data() + pos, avail_in);
            pos += avail_in;
            next_in = in_buf;
        }
        std::size_t avail_out = sizeof out_buf;
        std::uint8_t* next_out = out_buf;
        r = BrotliDecoderDecompressStream(st, &avail_in, &next_in, &avail_out, &next_out, nullptr);
        out.append(reinterpret_cast<char*>(out_buf), sizeof out_buf - avail_out);
        if (r == BROTLI_DECODER_RESULT_SUCCESS || r == BROTLI_DECODER_RESULT_ERROR) break;
    }
    BrotliDecoderDestroyInstance(st);
    if (r != BROTLI_DECODER_RESULT_SUCCESS) return std::nullopt;
    return out;
}

std::optional<std::string> AssetStore::lookup_asset(std::string_view key) const {
    auto stored = files_.find(key);
    if (!stored) return std::nullopt;
    return brotli_decode(*stored);
}

std::vector<std::pair<std::string_view, std::string_view>> AssetStore::iterate_assets() const {
    std::vector<std::pair<std::string_view, std::string_view>> out;
    out.reserve(files_.size());
    for (std::size_t i = 0; i < files_.size(); ++i) out.push_back(files_.entry(i));
    return out;
}

std::vector<CspHashSource> AssetStore::page_csp_hashes(std::string_view key) const {
    std::vector<CspHashSource> out;
    if (auto own = pages_.find(key)) {
        std::string_view rest = *own;
        while (!rest.empty()) {
            auto nl = rest.find('\n');
            auto line = rest.substr(0, nl);
            rest = nl == std::string_view::npos ? std::string_view() : rest.substr(nl + 1);
            if (line.rfind("script ", 0) == 0)
                out.push_back({CspHashSource::Kind::script, std::string(line.substr(7))});
            else if (line.rfind("style ", 0) == 0)
                out.push_back({CspHashSource::Kind::style, std::string(line.substr(6))});
        }
    }
    out.insert(out.end(), script_hashes_.begin(), script_hashes_.end());
    return out;
}

}  // namespace halvo::assets
