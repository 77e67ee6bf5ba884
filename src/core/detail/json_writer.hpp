// The JSON text writer under the record codec: compact text, or the pretty form (two-space
// indent, one key or element per line, "{}" and "[]" for empty containers).
#pragma once

#include <charconv>
#include <cstdint>
#include <string>
#include <string_view>

#include "core/detail/json_reader.hpp"

namespace halvo::rec::detail {

class Writer {
  public:
    explicit Writer(bool pretty = false) : pretty_(pretty) {}

    std::string& out() { return out_; }
    std::string take() { return std::move(out_); }

    void begin(char open) {
        out_.push_back(open);
        ++level_;
    }
    // A key of a record (no escapes needed) or of a map (escaped).
    void key(std::string_view k, bool& first) {
        separator(first);
        out_.push_back('"');
        out_.append(k);
        out_ += pretty_ ? "\": " : "\":";
    }
    void map_key(std::string_view k, bool& first) {
        separator(first);
        append_json_string(out_, k);
        out_ += pretty_ ? ": " : ":";
    }
    void element(bool& first) { separator(first); }
    void end(char close, bool first) {
        --level_;
        if (pretty_ && !first) newline();
        out_.push_back(close);
    }

    void null() { out_ += "null"; }
    void boolean(bool b) { out_ += b ? "true" : "false"; }
    template <class I>
    void integer(I v) {
        char buf[24];
        auto r = std::to_chars(buf, buf + sizeof buf, v);
        out_.append(buf, static_cast<std::size_t>(r.ptr - buf));
    }
    void f64(double v) { append_f64(out_, v); }
    void f32(float v) { append_f32(out_, v); }
    void string(std::string_view s) { append_json_string(out_, s); }
    void raw(std::string_view s) { out_.append(s); }

  private:
    void separator(bool& first) {
        if (!first) out_.push_back(',');
        first = false;
        if (pretty_) newline();
    }
    void newline() {
        out_.push_back('\n');
        out_.append(static_cast<std::size_t>(level_) * 2, ' ');
    }

    std::string out_;
    bool pretty_;
    int level_ = 0;
};

}  // namespace halvo::rec::detail
