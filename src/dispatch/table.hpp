// The command table's shape and its lookup: entries sorted by name length, then by bytes, with the
// start of each length group kept aside, so a lookup allocates nothing and compares only names of
// the caller's length.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace halvo::dispatch {

class Call;

enum class Mode : std::uint8_t { sync, async };

// Reads the arguments in parameter order, runs the body and returns the answer as JSON text; a
// thrown exception becomes the error answer.
using Handler = std::string (*)(Call&);

struct Command {
    std::string_view name;
    Mode mode;
    Handler handler = nullptr;  // none: the command is not available in this build
};

inline constexpr std::size_t kMinNameLen = 5;
inline constexpr std::size_t kMaxNameLen = 35;

// A borrowed view of a built table.
struct TableView {
    const Command* entries = nullptr;
    std::size_t size = 0;
    // starts[len] .. starts[len + 1] is the group of names of that length.
    const std::uint16_t* starts = nullptr;

    // Exact byte-wise match; nothing outside the length bounds is compared.
    const Command* find(std::string_view name) const noexcept {
        if (name.size() < kMinNameLen || name.size() > kMaxNameLen) return nullptr;
        const Command* lo = entries + starts[name.size()];
        const Command* hi = entries + starts[name.size() + 1];
        while (lo < hi) {
            const Command* mid = lo + (hi - lo) / 2;
            int c = mid->name.compare(name);
            if (c == 0) return mid;
            if (c < 0)
                lo = mid + 1;
            else
                hi = mid;
        }
        return nullptr;
    }
    const Command* begin() const { return entries; }
    const Command* end() const { return entries + size; }
};

namespace detail {
constexpr bool name_less(const Command& a, const Command& b) {
    if (a.name.size() != b.name.size()) return a.name.size() < b.name.size();
    return a.name < b.name;
}
constexpr bool valid_name(std::string_view n) {
    if (n.size() < kMinNameLen || n.size() > kMaxNameLen) return false;
    if (n.front() == '_' || n.back() == '_') return false;
    for (char c : n)
        if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_')) return false;
    return true;
}
}  // namespace detail

// Built at compile time from the entries in any order; an invalid or repeated name stops the build.
// An entry without a handler answers "not available in this build".
template <std::size_t N>
struct CommandTable {
    std::array<Command, N> entries{};
    std::array<std::uint16_t, kMaxNameLen + 2> starts{};

    consteval explicit CommandTable(std::array<Command, N> in) : entries(in) {
        std::sort(entries.begin(), entries.end(), detail::name_less);
        for (std::size_t i = 0; i < N; ++i) {
            if (!detail::valid_name(entries[i].name)) throw "invalid command name";
            if (i > 0 && entries[i - 1].name == entries[i].name) throw "repeated command name";
        }
        std::size_t i = 0;
        for (std::size_t len = 0; len <= kMaxNameLen + 1; ++len) {
            while (i < N && entries[i].name.size() < len) ++i;
            starts[len] = static_cast<std::uint16_t>(i);
        }
    }

    constexpr std::size_t count(Mode m) const {
        std::size_t n = 0;
        for (const auto& e : entries) n += e.mode == m ? 1 : 0;
        return n;
    }
    constexpr TableView view() const { return TableView{entries.data(), N, starts.data()}; }
};

}  // namespace halvo::dispatch
