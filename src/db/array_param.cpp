// Array literals for bound list parameters.
#include "db/array_param.hpp"

namespace halvo::db {

namespace {

void append_quoted(std::string& out, const std::string& item) {
    out += '"';
    for (char c : item) {
        if (c == '"' || c == '\\') out += '\\';
        out += c;
    }
    out += '"';
}

}  // namespace

std::string array_literal(const std::vector<std::string>& items) {
    std::string out = "{";
    for (std::size_t i = 0; i < items.size(); ++i) {
        if (i > 0) out += ',';
        append_quoted(out, items[i]);
    }
    out += '}';
    return out;
}

std::string array_literal(const std::vector<std::optional<std::string>>& items) {
    std::string out = "{";
    for (std::size_t i = 0; i < items.size(); ++i) {
        if (i > 0) out += ',';
        if (items[i])
            append_quoted(out, *items[i]);
        else
            out += "NULL";
    }
    out += '}';
    return out;
}

std::string array_literal(const std::vector<Uuid>& ids) {
    std::string out = "{";
    for (std::size_t i = 0; i < ids.size(); ++i) {
        if (i > 0) out += ',';
        out += ids[i].hyphenated();
    }
    out += '}';
    return out;
}

}  // namespace halvo::db
