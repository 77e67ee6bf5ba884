// Row reading helpers: the row reader's error text and the database's text forms of booleans,
// byte strings and one-dimensional arrays.
#include "core/record_row.hpp"

namespace halvo::rec::detail {

void row_decode_error(std::string_view column, std::string_view reason) {
    throw Error("error occurred while decoding column \"" + std::string(column) +
                "\": " + std::string(reason));
}

bool row_bool(std::string_view text, bool& out) {
    if (text == "t" || text == "true") {
        out = true;
        return true;
    }
    if (text == "f" || text == "false") {
        out = false;
        return true;
    }
    return false;
}

bool row_bytes(std::string_view text, std::vector<std::uint8_t>& out) {
    if (text.size() < 2 || text[0] != '\\' || text[1] != 'x' || text.size() % 2) return false;
    out.clear();
    auto hex = [](char c) -> int {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        return -1;
    };
    for (std::size_t i = 2; i < text.size(); i += 2) {
        const int hi = hex(text[i]), lo = hex(text[i + 1]);
        if (hi < 0 || lo < 0) return false;
        out.push_back(static_cast<std::uint8_t>(hi * 16 + lo));
    }
    return true;
}

bool row_array(std::string_view text, std::vector<std::optional<std::string>>& out) {
    out.clear();
    if (text.size() < 2 || text.front() != '{' || text.back() != '}') return false;
    std::size_t i = 1;
    const std::size_t end = text.size() - 1;
    if (i == end) return true;
    while (i <= end) {
        std::string item;
        bool quoted = false;
        if (i < end && text[i] == '"') {
            quoted = true;
            ++i;
            while (i < end && text[i] != '"') {
                if (text[i] == '\\' && i + 1 < end) ++i;
                item.push_back(text[i++]);
            }
            if (i >= end) return false;
            ++i;
        } else {
            while (i < end && text[i] != ',') item.push_back(text[i++]);
        }
        if (!quoted && item == "NULL")
            out.emplace_back(std::nullopt);
        else
            out.emplace_back(std::move(item));
        if (i == end) break;
        if (text[i] != ',') return false;
        ++i;
    }
    return true;
}

}  // namespace halvo::rec::detail
