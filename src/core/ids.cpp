// UUID and ULID.
#include "core/ids.hpp"

#include <openssl/rand.h>

#include <mutex>
#include <stdexcept>

#include "core/text.hpp"

namespace halvo {

void random_bytes(void* out, std::size_t n) {
    if (RAND_bytes(static_cast<unsigned char*>(out), static_cast<int>(n)) != 1)
        throw std::runtime_error("random: the system's random source failed");
}

std::string random_text(std::size_t n, std::string_view alphabet) {
    std::string out;
    out.reserve(n);
    // Rejection sampling keeps the draw uniform.
    const unsigned limit = 256 - (256 % alphabet.size());
    while (out.size() < n) {
        unsigned char b[64];
        random_bytes(b, sizeof b);
        for (unsigned char c : b) {
            if (c >= limit) continue;
            out += alphabet[c % alphabet.size()];
            if (out.size() == n) break;
        }
    }
    return out;
}

Uuid Uuid::v4() {
    Uuid u;
    random_bytes(u.bytes.data(), 16);
    u.bytes[6] = static_cast<std::uint8_t>((u.bytes[6] & 0x0F) | 0x40);
    u.bytes[8] = static_cast<std::uint8_t>((u.bytes[8] & 0x3F) | 0x80);
    return u;
}

namespace {
int hexval(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}
}  // namespace

std::optional<Uuid> Uuid::parse(std::string_view t) {
    if (t.size() == 45 && text::ascii_lower(t.substr(0, 9)) == "urn:uuid:") t = t.substr(9);
    else if (t.size() == 38 && t.front() == '{' && t.back() == '}') t = t.substr(1, 36);
    std::string hex;
    if (t.size() == 36) {
        for (std::size_t i = 0; i < 36; ++i) {
            bool dash_pos = i == 8 || i == 13 || i == 18 || i == 23;
            if (dash_pos != (t[i] == '-')) return std::nullopt;
            if (!dash_pos) hex += t[i];
        }
    } else if (t.size() == 32) {
        hex = std::string(t);
    } else {
        return std::nullopt;
    }
    Uuid u;
    for (std::size_t i = 0; i < 16; ++i) {
        int hi = hexval(hex[2 * i]), lo = hexval(hex[2 * i + 1]);
        if (hi < 0 || lo < 0) return std::nullopt;
        u.bytes[i] = static_cast<std::uint8_t>(hi * 16 + lo);
    }
    return u;
}

std::string Uuid::simple() const { return text::hex_lower(bytes.data(), 16); }

std::string Uuid::hyphenated() const {
    auto h = simple();
    return h.substr(0, 8) + "-" + h.substr(8, 4) + "-" + h.substr(12, 4) + "-" + h.substr(16, 4) + "-" +
           h.substr(20);
}
std::string Uuid::braced() const { return "{" + hyphenated() + "}"; }
std::string Uuid::urn() const { return "urn:uuid:" + hyphenated(); }
bool Uuid::is_nil() const {
    for (auto b : bytes)
        if (b) return false;
    return true;
}

namespace {
__extension__ typedef unsigned __int128 u128;
constexpr const char* kCrockford = "0123456789ABCDEFGHJKMNPQRSTVWXYZ";
int crockval(char c) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    for (int i = 0; i < 32; ++i)
        if (kCrockford[i] == c) return i;
    return -1;
}
}  // namespace

Ulid Ulid::from_parts(std::uint64_t ms, const std::array<std::uint8_t, 10>& random) {
    Ulid u;
    for (int i = 0; i < 6; ++i) u.bytes[i] = static_cast<std::uint8_t>(ms >> (8 * (5 - i)));
    for (int i = 0; i < 10; ++i) u.bytes[6 + i] = random[i];
    return u;
}

Ulid Ulid::generate() {
    static std::mutex mu;
    static std::uint64_t last_ms = 0;
    static std::array<std::uint8_t, 10> last_rand{};
    auto ms = static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                             std::chrono::system_clock::now().time_since_epoch())
                                             .count());
    std::lock_guard lk(mu);
    if (ms <= last_ms) {
        // Same (or earlier) millisecond: increment the random part so values stay ordered.
        ms = last_ms;
        for (int i = 9; i >= 0; --i)
            if (++last_rand[i] != 0) break;
    } else {
        random_bytes(last_rand.data(), last_rand.size());
        last_ms = ms;
    }
    return from_parts(ms, last_rand);
}

std::string Ulid::str() const {
    // 128 bits as 26 base-32 digits, most significant first (the first digit carries 3 bits).
    std::string out(26, '0');
    u128 v = 0;
    for (auto b : bytes) v = (v << 8) | b;
    for (int i = 25; i >= 0; --i) {
        out[i] = kCrockford[static_cast<int>(v & 31)];
        v >>= 5;
    }
    return out;
}

std::optional<Ulid> Ulid::parse(std::string_view t) {
    if (t.size() != 26) return std::nullopt;
    u128 v = 0;
    for (std::size_t i = 0; i < 26; ++i) {
        int d = crockval(t[i]);
        if (d < 0 || (i == 0 && d > 7)) return std::nullopt;
        v = (v << 5) | static_cast<unsigned>(d);
    }
    Ulid u;
    for (int i = 15; i >= 0; --i) {
        u.bytes[i] = static_cast<std::uint8_t>(v & 0xFF);
        v >>= 8;
    }
    return u;
}

std::uint64_t Ulid::timestamp_ms() const {
    std::uint64_t ms = 0;
    for (int i = 0; i < 6; ++i) ms = (ms << 8) | bytes[i];
    return ms;
}

}  // namespace halvo
