// The cold paths of the JSON text reader: errors and their positions, escapes, slow numbers,
// skipping, and the number and string texts shared by the writer and the error messages.
#include "core/detail/json_reader.hpp"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace halvo::rec::detail {

void Reader::error_here(const char* msg) const {
    throw RawError{msg, true, index()};
}

void Reader::error_peek(const char* msg) const {
    const std::size_t len = static_cast<std::size_t>(end_ - begin_);
    throw RawError{msg, true, std::min(len, index() + 1)};
}

void Reader::custom(std::string msg) {
    throw RawError{std::move(msg), false, 0};
}

void Reader::fixed(std::string msg) const {
    throw RawError{std::move(msg), true, index()};
}

void Reader::string_error(const char* msg, const char* at) const {
    throw RawError{msg, true, static_cast<std::size_t>(at - begin_)};
}

void Reader::place(RawError& e, char closer) {
    if (e.positioned) return;
    if (peek() == static_cast<unsigned char>(closer)) ++p_;
    e.positioned = true;
    e.index = index();
}

std::string Reader::message(const RawError& e) const {
    if (value_mode_) return e.msg;
    const std::size_t i = e.positioned ? e.index : index();
    std::size_t line = 1, start = 0;
    for (std::size_t k = 0; k < i; ++k)
        if (begin_[k] == '\n') {
            ++line;
            start = k + 1;
        }
    return e.msg + " at line " + std::to_string(line) + " column " + std::to_string(i - start);
}

void Reader::invalid_type(std::string_view exp) {
    std::string found;
    switch (peek()) {
        case -1:
            error_peek("EOF while parsing a value");
        case 'n':
            ++p_;
            literal("ull");
            found = "null";
            break;
        case 't':
            ++p_;
            literal("rue");
            found = "boolean `true`";
            break;
        case 'f':
            ++p_;
            literal("alse");
            found = "boolean `false`";
            break;
        case '-':
        case '0':
        case '1':
        case '2':
        case '3':
        case '4':
        case '5':
        case '6':
        case '7':
        case '8':
        case '9':
            found = describe_number(number());
            break;
        case '"': {
            ++p_;
            std::string s;
            string_body(s);
            found = describe_string(s);
            break;
        }
        case '[':
            found = "sequence";
            break;
        case '{':
            found = "map";
            break;
        default:
            error_peek("expected value");
    }
    fixed("invalid type: " + found + ", expected " + std::string(exp));
}

void Reader::literal(const char* rest) {
    for (; *rest; ++rest) {
        if (p_ >= end_) error_here("EOF while parsing a value");
        if (*p_++ != *rest) error_here("expected ident");
    }
}

void Reader::end_seq() {
    const int c = peek();
    if (c == ']') {
        ++p_;
        return;
    }
    if (c == ',') {
        ++p_;
        if (peek() == ']') error_peek("trailing comma");
        error_peek("trailing characters");
    }
    if (c < 0) error_peek("EOF while parsing a list");
    error_peek("trailing characters");
}

void Reader::skip_string() {
    scratch_.clear();
    string_body(scratch_);
}

void Reader::skip_value() {
    switch (peek()) {
        case -1:
            error_peek("EOF while parsing a value");
        case '"':
            ++p_;
            skip_string();
            return;
        case 'n':
            ++p_;
            literal("ull");
            return;
        case 't':
            ++p_;
            literal("rue");
            return;
        case 'f':
            ++p_;
            literal("alse");
            return;
        case '-':
        case '0':
        case '1':
        case '2':
        case '3':
        case '4':
        case '5':
        case '6':
        case '7':
        case '8':
        case '9':
            number();
            return;
        case '[': {
            enter();
            bool first = true;
            while (next_element(first)) skip_value();
            ++p_;
            leave();
            return;
        }
        case '{': {
            enter();
            bool first = true;
            std::string_view key;
            while (next_key(first, key)) {
                colon();
                skip_value();
            }
            ++p_;
            leave();
            return;
        }
        default:
            error_peek("expected value");
    }
}

namespace {
int hex_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

void put_utf8(std::string& out, std::uint32_t cp) {
    if (cp < 0x80) {
        out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
}
}  // namespace

void Reader::escape(std::string& out) {
    if (p_ >= end_) string_error("EOF while parsing a string", end_);
    const char c = *p_++;
    switch (c) {
        case '"':
            out.push_back('"');
            return;
        case '\\':
            out.push_back('\\');
            return;
        case '/':
            out.push_back('/');
            return;
        case 'b':
            out.push_back('\b');
            return;
        case 'f':
            out.push_back('\f');
            return;
        case 'n':
            out.push_back('\n');
            return;
        case 'r':
            out.push_back('\r');
            return;
        case 't':
            out.push_back('\t');
            return;
        case 'u':
            break;
        default:
            string_error("invalid escape", p_);
    }
    auto hex4 = [&]() -> std::uint32_t {
        std::uint32_t v = 0;
        for (int k = 0; k < 4; ++k) {
            if (p_ >= end_) string_error("EOF while parsing a string", end_);
            const int h = hex_value(*p_++);
            if (h < 0) string_error("invalid escape", p_);
            v = v * 16 + static_cast<std::uint32_t>(h);
        }
        return v;
    };
    std::uint32_t cp = hex4();
    if (cp >= 0xDC00 && cp <= 0xDFFF) string_error("lone leading surrogate in hex escape", p_);
    if (cp >= 0xD800 && cp <= 0xDBFF) {
        if (end_ - p_ < 2 || p_[0] != '\\' || p_[1] != 'u') {
            string_error("unexpected end of hex escape", p_ < end_ ? p_ + 1 : end_);
        }
        p_ += 2;
        const std::uint32_t lo = hex4();
        if (lo < 0xDC00 || lo > 0xDFFF) string_error("lone leading surrogate in hex escape", p_);
        cp = 0x10000 + ((cp - 0xD800) << 10) + (lo - 0xDC00);
    }
    put_utf8(out, cp);
}

Number Reader::number_slow(const char* start, bool neg) {
    if (p_ >= end_) error_here("EOF while parsing a value");
    const char first = *p_++;
    auto digit = [&](const char* q) { return q < end_ && *q >= '0' && *q <= '9'; };
    if (first == '0') {
        if (digit(p_)) error_peek("invalid number");
    } else if (first >= '1' && first <= '9') {
        while (digit(p_)) ++p_;
    } else {
        error_here("invalid number");
    }
    bool is_float = false;
    if (p_ < end_ && *p_ == '.') {
        ++p_;
        if (!digit(p_)) error_peek(p_ < end_ ? "invalid number" : "EOF while parsing a value");
        while (digit(p_)) ++p_;
        is_float = true;
    }
    if (p_ < end_ && (*p_ == 'e' || *p_ == 'E')) {
        ++p_;
        if (p_ < end_ && (*p_ == '+' || *p_ == '-')) ++p_;
        if (p_ >= end_) error_here("EOF while parsing a value");
        if (!digit(p_)) {
            ++p_;
            error_here("invalid number");
        }
        while (digit(p_)) ++p_;
        is_float = true;
    }
    Number n;
    if (!is_float) {
        const char* d = start + (neg ? 1 : 0);
        std::uint64_t v = 0;
        bool overflow = false;
        for (; d < p_; ++d) {
            const unsigned dv = static_cast<unsigned>(*d - '0');
            if (v > (UINT64_MAX - dv) / 10) {
                overflow = true;
                break;
            }
            v = v * 10 + dv;
        }
        if (!overflow) {
            if (!neg) {
                n.u = v;
                return n;
            }
            if (v != 0 && v <= static_cast<std::uint64_t>(INT64_MAX) + 1) {
                n.kind = Number::I64;
                n.i = static_cast<std::int64_t>(0 - v);
                return n;
            }
        }
    }
    n.kind = Number::F64;
    auto res = std::from_chars(start, p_, n.f);
    if (res.ec == std::errc::result_out_of_range) {
        const std::string copy(start, p_);
        n.f = std::strtod(copy.c_str(), nullptr);
    }
    if (!std::isfinite(n.f)) error_here("number out of range");
    return n;
}

namespace {
// Shortest round-trip digits and the decimal exponent of the first digit.
template <class F>
void append_float(std::string& out, F v, int max_kk, int min_kk) {
    if (!std::isfinite(v)) {
        out += "null";
        return;
    }
    char buf[64];
    auto res = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::scientific);
    const char* q = buf;
    if (*q == '-') {
        out.push_back('-');
        ++q;
    }
    char digits[32];
    int len = 0;
    for (; q < res.ptr && *q != 'e'; ++q)
        if (*q != '.') digits[len++] = *q;
    int exp10 = 0;
    std::from_chars(q + 1 + (q[1] == '+' ? 1 : 0), res.ptr, exp10);
    const int k = exp10 - (len - 1);
    const int kk = exp10 + 1;
    if (k >= 0 && kk <= max_kk) {
        out.append(digits, static_cast<std::size_t>(len));
        out.append(static_cast<std::size_t>(k), '0');
        out += ".0";
    } else if (kk > 0 && kk <= max_kk) {
        out.append(digits, static_cast<std::size_t>(kk));
        out.push_back('.');
        out.append(digits + kk, static_cast<std::size_t>(len - kk));
    } else if (kk > min_kk && kk <= 0) {
        out += "0.";
        out.append(static_cast<std::size_t>(-kk), '0');
        out.append(digits, static_cast<std::size_t>(len));
    } else {
        out.push_back(digits[0]);
        if (len > 1) {
            out.push_back('.');
            out.append(digits + 1, static_cast<std::size_t>(len - 1));
        }
        out.push_back('e');
        out += std::to_string(kk - 1);
    }
}
}  // namespace

void append_f64(std::string& out, double v) {
    append_float(out, v, 16, -5);
}
void append_f32(std::string& out, float v) {
    append_float(out, v, 13, -6);
}

void append_json_string(std::string& out, std::string_view s) {
    static constexpr char hex[] = "0123456789abcdef";
    out.push_back('"');
    const char* p = s.data();
    const char* e = p + s.size();
    const char* run = p;
    for (; p < e; ++p) {
        const unsigned char c = static_cast<unsigned char>(*p);
        if (c >= 0x20 && c != '"' && c != '\\') continue;
        out.append(run, static_cast<std::size_t>(p - run));
        run = p + 1;
        switch (c) {
            case '"':
                out += "\\\"";
                break;
            case '\\':
                out += "\\\\";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\r':
                out += "\\r";
                break;
            case '\t':
                out += "\\t";
                break;
            case '\b':
                out += "\\b";
                break;
            case '\f':
                out += "\\f";
                break;
            default: {
                const char u[6] = {'\\', 'u', '0', '0', hex[c >> 4], hex[c & 15]};
                out.append(u, 6);
            }
        }
    }
    out.append(run, static_cast<std::size_t>(e - run));
    out.push_back('"');
}

std::string describe_string(std::string_view s) {
    std::string out = "string \"";
    for (const char ch : s) {
        const unsigned char c = static_cast<unsigned char>(ch);
        switch (c) {
            case '\t':
                out += "\\t";
                break;
            case '\r':
                out += "\\r";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\\':
                out += "\\\\";
                break;
            case '"':
                out += "\\\"";
                break;
            case 0:
                out += "\\0";
                break;
            default:
                if (c < 0x20 || c == 0x7F) {
                    char buf[16];
                    std::snprintf(buf, sizeof buf, "\\u{%x}", c);
                    out += buf;
                } else {
                    out.push_back(ch);
                }
        }
    }
    out.push_back('"');
    return out;
}

std::string describe_number(const Number& n) {
    switch (n.kind) {
        case Number::U64:
            return "integer `" + std::to_string(n.u) + "`";
        case Number::I64:
            return "integer `" + std::to_string(n.i) + "`";
        case Number::F64: {
            std::string out = "floating point `";
            append_f64(out, n.f);
            return out + "`";
        }
    }
    return {};
}

}  // namespace halvo::rec::detail
