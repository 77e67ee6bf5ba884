// Name and path shortening. Budgets count UTF-16 code units (a character outside the Basic
// Multilingual Plane counts 2) and UTF-8 bytes; characters are never split.
#include "core/shorten.hpp"

#include <algorithm>
#include <array>

#include "core/text.hpp"

namespace halvo::text {
namespace {

std::size_t units_of(char32_t c) {
    return c > 0xFFFF ? 2 : 1;
}
std::size_t bytes_of(char32_t c) {
    return c < 0x80 ? 1 : c < 0x800 ? 2 : c < 0x10000 ? 3 : 4;
}

std::size_t units_of(const std::u32string& s) {
    std::size_t n = 0;
    for (char32_t c : s) n += units_of(c);
    return n;
}

std::string encode(const std::u32string& s) {
    std::string out;
    for (char32_t c : s) append_utf8(out, c);
    return out;
}

std::u32string decode(std::string_view s) {
    auto v = decode_utf8(s);
    return std::u32string(v.begin(), v.end());
}

bool is_reserved_device_name(std::string_view stem) {
    static constexpr std::array<const char*, 4> plain = {"con", "prn", "aux", "nul"};
    auto lower = ascii_lower(stem);
    for (auto* p : plain)
        if (lower == p) return true;
    if (lower.size() == 4 && (lower.rfind("com", 0) == 0 || lower.rfind("lpt", 0) == 0))
        return lower[3] >= '1' && lower[3] <= '9';
    return false;
}

std::string make_safe(std::string result) {
    auto dot = result.find('.');
    auto stem = std::string_view(result).substr(0, dot);
    if (stem.size() <= 15 && is_reserved_device_name(stem))
        result.insert(dot == std::string::npos ? result.size() : dot, "-1");
    return result;
}

}  // namespace

bool is_break_char(char32_t c) {
    switch (c) {
        case '(':
        case '+':
        case ',':
        case '-':
        case '.':
        case ';':
        case '[':
        case '_':
        case '{':
            return true;
        default:
            return is_unicode_space(c);
    }
}

std::string shorten_name(std::string_view name, std::size_t budget_units, std::size_t budget_bytes,
                         std::size_t min_units) {
    auto chars = decode(name);
    std::size_t name_units = units_of(chars);
    if (name.size() <= budget_bytes && name_units <= budget_units) return std::string(name);

    std::size_t floor_units = std::min(min_units, name_units);
    std::size_t limit = std::max(budget_units, floor_units);

    // The longest prefix of whole characters within the limit and the byte budget.
    std::u32string prefix;
    std::size_t pu = 0, pb = 0;
    for (char32_t c : chars) {
        if (pu + units_of(c) > limit || pb + bytes_of(c) > budget_bytes) break;
        prefix.push_back(c);
        pu += units_of(c);
        pb += bytes_of(c);
    }

    // Word cut: only the last break character in the prefix's second half is tried.
    std::u32string kept = prefix;
    if (!prefix.empty()) {
        std::size_t half = pb / 2;
        std::size_t offset = pb;
        for (std::size_t i = prefix.size(); i-- > 0;) {
            offset -= bytes_of(prefix[i]);
            if (offset == 0 || offset < half) break;
            if (!is_break_char(prefix[i])) continue;
            std::u32string before = prefix.substr(0, i);
            if (units_of(before) >= floor_units) kept = before;
            break;
        }
    }

    while (!kept.empty() && is_break_char(kept.back())) kept.pop_back();
    if (!kept.empty()) return make_safe(encode(kept));

    std::u32string whole = prefix;
    while (!whole.empty() && (whole.back() == U'.' || whole.back() == U' ')) whole.pop_back();
    if (!whole.empty()) return make_safe(encode(whole));

    if (chars.empty()) return make_safe("-");
    char32_t first = chars.front();
    return make_safe(first == U'.' || first == U' ' ? std::string("-")
                                                    : encode(std::u32string(1, first)));
}

std::vector<std::string> shorten_path_segments(std::vector<std::string> segments) {
    for (auto& s : segments)
        if (s.size() > kNameByteLimit) s = shorten_name(s, kNoUnitLimit, kNameByteLimit, 1);

    std::vector<std::size_t> units;
    for (auto& s : segments) units.push_back(utf16_length(s));

    while (!segments.empty()) {
        std::size_t total = segments.size() - 1;
        for (auto u : units) total += u;
        if (total <= kPathUnitBudget) break;
        std::size_t overflow = total - kPathUnitBudget;

        std::size_t first = segments.size();
        for (std::size_t i = 0; i < segments.size(); ++i)
            if (units[i] > 8) {
                first = i;
                break;
            }
        if (first == segments.size()) break;

        // The longest from there on; on a tie the later one.
        std::size_t pick = first;
        for (std::size_t i = first; i < segments.size(); ++i)
            if (units[i] >= units[pick]) pick = i;
        std::size_t g = units[pick];
        std::size_t fit = overflow >= g ? 0 : g - overflow;
        std::size_t target = fit;
        if (segments.size() > 1) {
            std::size_t c = 0;
            for (std::size_t i = 0; i < segments.size(); ++i)
                if (i != pick) c = std::max(c, units[i]);
            target = std::max(fit, std::min(c, g - 1));
        }
        if (target < 9) target = 8;

        auto shorter = shorten_name(segments[pick], target, kNameByteLimit, 8);
        auto su = utf16_length(shorter);
        if (su >= g) break;
        segments[pick] = std::move(shorter);
        units[pick] = su;
    }
    return segments;
}

}  // namespace halvo::text
