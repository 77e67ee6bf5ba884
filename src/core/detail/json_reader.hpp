// The streaming JSON text reader under the record codec: a pull parser over one contiguous
// buffer with the readers' exact error texts and positions (line, column) and the depth limit.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace halvo::rec::detail {

// An error while reading. `positioned` is false for errors that the enclosing container places
// (missing, duplicate or unknown fields, unknown variants, invalid lengths).
struct RawError {
    std::string msg;
    bool positioned = false;
    std::size_t index = 0;
};

struct Number {
    enum Kind : std::uint8_t { U64, I64, F64 } kind = U64;
    std::uint64_t u = 0;
    std::int64_t i = 0;
    double f = 0;
};

// The text of a float as the readers' messages and the writer print it: the shortest digits
// that read back, with ".0" on whole numbers, exponent form for very large or small values.
void append_f64(std::string& out, double v);
void append_f32(std::string& out, float v);
// A JSON string literal with the writer's escapes.
void append_json_string(std::string& out, std::string_view s);
// "string \"...\"" as error texts name a found string.
std::string describe_string(std::string_view s);
std::string describe_number(const Number& n);

class Reader {
  public:
    static constexpr int kDepthLimit = 128;

    // value_mode: the text stands for an already parsed value; errors carry no position and an
    // over-long array form says "fewer elements in array".
    Reader(std::string_view text, bool value_mode) noexcept
        : begin_(text.data()),
          p_(text.data()),
          end_(text.data() + text.size()),
          value_mode_(value_mode) {}

    bool value_mode() const { return value_mode_; }
    const char* pos() const { return p_; }
    void set_pos(const char* p) { p_ = p; }
    int depth() const { return depth_; }
    void set_depth(int d) { depth_ = d; }
    std::size_t index() const { return static_cast<std::size_t>(p_ - begin_); }

    // Skips white space; the next byte, or -1 at the end.
    int peek() {
        while (p_ < end_) {
            const char c = *p_;
            if (c == ' ' || c == '\n' || c == '\t' || c == '\r')
                ++p_;
            else
                return static_cast<unsigned char>(c);
        }
        return -1;
    }
    void bump() { ++p_; }

    // --- errors -------------------------------------------------------------------------------
    [[noreturn]] void error_here(const char* msg) const;  // at the current index
    [[noreturn]] void error_peek(const char* msg) const;  // at the next byte
    [[noreturn]] static void custom(std::string msg);     // placed later by the container
    [[noreturn]] void fixed(std::string msg) const;       // placed at the current index
    // Consumes the offending value where it is a scalar and fails with
    // "invalid type: <found>, expected <exp>".
    [[noreturn]] void invalid_type(std::string_view exp);
    // Places an unplaced error at the end of the enclosing container.
    void place(RawError& e, char closer);
    // The full message of an error, with " at line l column c" in text mode.
    std::string message(const RawError& e) const;

    // --- containers ---------------------------------------------------------------------------
    void enter() {
        if (--depth_ == 0) error_peek("recursion limit exceeded");
        ++p_;
    }
    void leave() { ++depth_; }
    // Object keys: false at '}' (left unconsumed). The key's text stays valid until the next call.
    bool next_key(bool& first, std::string_view& key);
    void colon() {
        const int c = peek();
        if (c == ':') {
            ++p_;
            return;
        }
        error_peek(c < 0 ? "EOF while parsing an object" : "expected `:`");
    }
    // Array elements: false at ']' (left unconsumed).
    bool next_element(bool& first);
    // After the last element a reader wants: ']' or a failure.
    void end_seq();
    // Skips one whole value, checking its syntax.
    void skip_value();

    // --- scalars ------------------------------------------------------------------------------
    // After the opening quote: appends the decoded text to out.
    void string_body(std::string& out);
    // After the opening quote: the text, borrowed when it holds no escapes.
    std::string_view string_view_body();
    void literal(const char* rest);  // after the first letter of null/true/false
    Number number();

    // Ends a top-level read: only white space may follow.
    void finish() {
        if (peek() >= 0) error_peek("trailing characters");
    }

  private:
    [[noreturn]] void string_error(const char* msg, const char* at) const;
    void escape(std::string& out);
    void skip_string();
    Number number_slow(const char* start, bool neg);

    const char* begin_;
    const char* p_;
    const char* end_;
    bool value_mode_;
    int depth_ = kDepthLimit;
    std::string scratch_;
};

inline bool Reader::next_key(bool& first, std::string_view& key) {
    int c = peek();
    if (c == '}') return false;
    if (c == ',' && !first) {
        ++p_;
        c = peek();
    } else if (c >= 0) {
        if (!first) error_peek("expected `,` or `}`");
        first = false;
    } else {
        error_peek("EOF while parsing an object");
    }
    if (c == '"') {
        ++p_;
        key = string_view_body();
        return true;
    }
    if (c == '}') error_peek("trailing comma");
    if (c < 0) error_peek("EOF while parsing a value");
    error_peek("key must be a string");
}

inline bool Reader::next_element(bool& first) {
    int c = peek();
    if (c == ']') return false;
    if (c == ',' && !first) {
        ++p_;
        c = peek();
    } else if (c >= 0) {
        if (!first) error_peek("expected `,` or `]`");
        first = false;
    } else {
        error_peek("EOF while parsing a list");
    }
    if (c == ']') error_peek("trailing comma");
    if (c < 0) error_peek("EOF while parsing a value");
    return true;
}

inline std::string_view Reader::string_view_body() {
    const char* s = p_;
    while (p_ < end_) {
        const unsigned char c = static_cast<unsigned char>(*p_);
        if (c == '"') {
            std::string_view v(s, static_cast<std::size_t>(p_ - s));
            ++p_;
            return v;
        }
        if (c == '\\' || c < 0x20 || c >= 0x80) {
            scratch_.assign(s, static_cast<std::size_t>(p_ - s));
            string_body(scratch_);
            return scratch_;
        }
        ++p_;
    }
    string_error("EOF while parsing a string", end_);
}

inline void Reader::string_body(std::string& out) {
    const char* s = p_;
    while (p_ < end_) {
        const unsigned char c = static_cast<unsigned char>(*p_);
        if (c == '"') {
            out.append(s, static_cast<std::size_t>(p_ - s));
            ++p_;
            return;
        }
        if (c == '\\') {
            out.append(s, static_cast<std::size_t>(p_ - s));
            ++p_;
            escape(out);
            s = p_;
            continue;
        }
        if (c < 0x20)
            string_error("control character (\\u0000-\\u001F) found while parsing a string",
                         p_ + 1);
        if (c >= 0x80) {
            // A UTF-8 sequence: lead byte, length, continuation bytes, no overlongs or surrogates.
            int len = 0;
            std::uint32_t cp = 0;
            if (c >= 0xC2 && c <= 0xDF) {
                len = 2;
                cp = c & 0x1F;
            } else if (c >= 0xE0 && c <= 0xEF) {
                len = 3;
                cp = c & 0x0F;
            } else if (c >= 0xF0 && c <= 0xF4) {
                len = 4;
                cp = c & 0x07;
            } else {
                string_error("invalid unicode code point", p_ + 1);
            }
            if (end_ - p_ < len) string_error("invalid unicode code point", end_);
            for (int k = 1; k < len; ++k) {
                const unsigned char cc = static_cast<unsigned char>(p_[k]);
                if ((cc & 0xC0) != 0x80) string_error("invalid unicode code point", p_ + k + 1);
                cp = (cp << 6) | (cc & 0x3F);
            }
            if ((len == 3 && (cp < 0x800 || (cp >= 0xD800 && cp <= 0xDFFF))) ||
                (len == 4 && (cp < 0x10000 || cp > 0x10FFFF)))
                string_error("invalid unicode code point", p_ + len);
            p_ += len;
            continue;
        }
        ++p_;
    }
    string_error("EOF while parsing a string", end_);
}

inline Number Reader::number() {
    const char* start = p_;
    bool neg = false;
    if (*p_ == '-') {
        neg = true;
        ++p_;
    }
    if (p_ < end_ && *p_ >= '1' && *p_ <= '9') {
        std::uint64_t v = 0;
        const char* digits = p_;
        while (p_ < end_ && *p_ >= '0' && *p_ <= '9') ++p_;
        const bool more = p_ < end_ && (*p_ == '.' || *p_ == 'e' || *p_ == 'E');
        if (!more && p_ - digits <= 19) {
            for (const char* q = digits; q < p_; ++q) v = v * 10 + static_cast<unsigned>(*q - '0');
            Number n;
            if (!neg) {
                n.u = v;
                return n;
            }
            if (v <= static_cast<std::uint64_t>(INT64_MAX) + 1) {
                n.kind = Number::I64;
                n.i = static_cast<std::int64_t>(0 - v);
                return n;
            }
        }
    }
    p_ = start + (neg ? 1 : 0);
    return number_slow(start, neg);
}

}  // namespace halvo::rec::detail
