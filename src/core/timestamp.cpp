// RFC 3339 formatting and reading of record timestamps: civil-date arithmetic on the proleptic
// Gregorian calendar, no time-zone database needed.
#include "core/timestamp.hpp"

#include <cstdint>
#include <limits>

namespace halvo {
namespace {

constexpr std::int64_t days_from_civil(std::int64_t y, unsigned m, unsigned d) {
    y -= m <= 2;
    const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = static_cast<unsigned>(y - era * 400);
    const unsigned doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

struct Civil {
    std::int64_t y;
    unsigned m, d;
};

constexpr Civil civil_from_days(std::int64_t z) {
    z += 719468;
    const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const unsigned doe = static_cast<unsigned>(z - era * 146097);
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const std::int64_t y = static_cast<std::int64_t>(yoe) + era * 400;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    const unsigned d = doy - (153 * mp + 2) / 5 + 1;
    const unsigned m = mp < 10 ? mp + 3 : mp - 9;
    return {y + (m <= 2), m, d};
}

void put2(std::string& out, unsigned v) {
    out.push_back(static_cast<char>('0' + v / 10));
    out.push_back(static_cast<char>('0' + v % 10));
}

bool leap(std::int64_t y) {
    return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0;
}
unsigned month_days(std::int64_t y, unsigned m) {
    static constexpr unsigned days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return m == 2 && leap(y) ? 29 : days[m - 1];
}

constexpr const char* kInvalid = "input contains invalid characters";
constexpr const char* kShort = "premature end of input";
constexpr const char* kLong = "trailing input";
constexpr const char* kRange = "input is out of range";

struct Cursor {
    std::string_view s;
    std::size_t i = 0;
    const char* err = nullptr;
    bool end() const { return i >= s.size(); }
    // Reads exactly n digits.
    bool digits(int n, unsigned& out) {
        out = 0;
        for (int k = 0; k < n; ++k) {
            if (end()) return fail(kShort);
            const char c = s[i];
            if (c < '0' || c > '9') return fail(kInvalid);
            out = out * 10 + static_cast<unsigned>(c - '0');
            ++i;
        }
        return true;
    }
    bool lit(char c) {
        if (end()) return fail(kShort);
        if (s[i] != c) return fail(kInvalid);
        ++i;
        return true;
    }
    bool fail(const char* e) {
        if (!err) err = e;
        return false;
    }
};

}  // namespace

void append_rfc3339(std::string& out, Timestamp t, bool z_suffix) {
    using namespace std::chrono;
    const auto ns_total = t.time_since_epoch().count();
    std::int64_t secs = ns_total / 1'000'000'000;
    std::int64_t ns = ns_total % 1'000'000'000;
    if (ns < 0) {
        ns += 1'000'000'000;
        secs -= 1;
    }
    std::int64_t days = secs / 86400;
    std::int64_t sod = secs % 86400;
    if (sod < 0) {
        sod += 86400;
        days -= 1;
    }
    const Civil c = civil_from_days(days);
    std::int64_t y = c.y;
    if (y < 0) {
        out.push_back('-');
        y = -y;
    }
    const auto ys = std::to_string(y);
    out.append(ys.size() < 4 ? 4 - ys.size() : 0, '0');
    out += ys;
    out.push_back('-');
    put2(out, c.m);
    out.push_back('-');
    put2(out, c.d);
    out.push_back('T');
    put2(out, static_cast<unsigned>(sod / 3600));
    out.push_back(':');
    put2(out, static_cast<unsigned>(sod / 60 % 60));
    out.push_back(':');
    put2(out, static_cast<unsigned>(sod % 60));
    if (ns != 0) {
        int digits = 9;
        std::int64_t v = ns;
        if (ns % 1'000'000 == 0) {
            digits = 3;
            v = ns / 1'000'000;
        } else if (ns % 1000 == 0) {
            digits = 6;
            v = ns / 1000;
        }
        char buf[9];
        for (int k = digits - 1; k >= 0; --k) {
            buf[k] = static_cast<char>('0' + v % 10);
            v /= 10;
        }
        out.push_back('.');
        out.append(buf, static_cast<std::size_t>(digits));
    }
    out += z_suffix ? "Z" : "+00:00";
}

std::string format_rfc3339(Timestamp t) {
    std::string out;
    append_rfc3339(out, t, true);
    return out;
}

std::string format_rfc3339_offset(Timestamp t) {
    std::string out;
    append_rfc3339(out, t, false);
    return out;
}

std::variant<Timestamp, std::string> parse_rfc3339(std::string_view text) {
    Cursor c{text};
    unsigned year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
    std::int64_t nanos = 0;
    int offset_s = 0;
    auto run = [&]() -> bool {
        if (!c.digits(4, year) || !c.lit('-') || !c.digits(2, month) || !c.lit('-') ||
            !c.digits(2, day))
            return false;
        if (c.end()) return c.fail(kShort);
        const char sep = c.s[c.i];
        if (sep != 'T' && sep != 't' && sep != ' ') return c.fail(kInvalid);
        ++c.i;
        if (!c.digits(2, hour) || !c.lit(':') || !c.digits(2, minute) || !c.lit(':') ||
            !c.digits(2, second))
            return false;
        if (!c.end() && c.s[c.i] == '.') {
            ++c.i;
            int n = 0;
            while (!c.end() && c.s[c.i] >= '0' && c.s[c.i] <= '9') {
                if (n < 9) nanos = nanos * 10 + (c.s[c.i] - '0');
                ++n;
                ++c.i;
            }
            if (n == 0) return c.fail(c.end() ? kShort : kInvalid);
            for (int k = n; k < 9; ++k) nanos *= 10;
        }
        if (c.end()) return c.fail(kShort);
        const char z = c.s[c.i];
        auto utc_word = [&] {
            if (c.s.size() - c.i != 3) return false;
            for (std::size_t k = 0; k < 3; ++k)
                if ((c.s[c.i + k] | 0x20) != "utc"[k]) return false;
            return true;
        };
        if (z == 'Z' || z == 'z') {
            ++c.i;
        } else if (utc_word()) {
            c.i += 3;
        } else if (z == '+' || z == '-') {
            ++c.i;
            unsigned oh = 0, om = 0;
            if (!c.digits(2, oh)) return false;
            if (!c.end() && c.s[c.i] == ':') {
                ++c.i;
                if (!c.digits(2, om)) return false;
            } else if (!c.end() && c.s[c.i] >= '0' && c.s[c.i] <= '9') {
                if (!c.digits(2, om)) return false;
            }
            if (oh > 23 || om > 59) return c.fail(kRange);
            offset_s = static_cast<int>(oh * 3600 + om * 60) * (z == '-' ? -1 : 1);
        } else {
            return c.fail(kInvalid);
        }
        if (!c.end()) return c.fail(kLong);
        return true;
    };
    if (!run()) return std::string(c.err ? c.err : kInvalid);
    if (month < 1 || month > 12 || day < 1 || day > month_days(year, month) || hour > 23 ||
        minute > 59 || second > 59)
        return std::string(kRange);
    const std::int64_t days = days_from_civil(year, month, day);
    const std::int64_t secs =
        days * 86400 + hour * 3600 + minute * 60 + second - static_cast<std::int64_t>(offset_s);
    constexpr std::int64_t lim = std::numeric_limits<std::int64_t>::max() / 1'000'000'000 - 1;
    if (secs > lim || secs < -lim) return std::string(kRange);
    return Timestamp(std::chrono::nanoseconds(secs * 1'000'000'000 + nanos));
}

}  // namespace halvo
