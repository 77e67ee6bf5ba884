// Identifiers: UUIDs (parse, the four text forms, v4) and ULIDs (monotonic within a millisecond).
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace halvo {

struct Uuid {
    std::array<std::uint8_t, 16> bytes{};

    static Uuid v4();
    static Uuid nil() { return Uuid{}; }
    // Accepts the hyphenated (36), simple (32), braced ({...}) and URN ("urn:uuid:...") forms,
    // hex digits in either case.
    static std::optional<Uuid> parse(std::string_view text);

    std::string hyphenated() const;  // 8-4-4-4-12, lower case
    std::string simple() const;      // 32 hex digits
    std::string braced() const;
    std::string urn() const;
    std::string str() const { return hyphenated(); }
    bool is_nil() const;

    auto operator<=>(const Uuid&) const = default;
};

struct Ulid {
    std::array<std::uint8_t, 16> bytes{};

    // A new ULID; within one millisecond successive values increase.
    static Ulid generate();
    static Ulid from_parts(std::uint64_t ms, const std::array<std::uint8_t, 10>& random);
    // 26 Crockford base-32 characters, case-insensitive; the first at most "7".
    static std::optional<Ulid> parse(std::string_view text);
    std::string str() const;
    std::uint64_t timestamp_ms() const;

    auto operator<=>(const Ulid&) const = default;
};

// Cryptographically strong random bytes (OpenSSL).
void random_bytes(void* out, std::size_t n);
// A random text of n characters drawn from the alphabet.
std::string random_text(std::size_t n, std::string_view alphabet);

}  // namespace halvo
