// Composio naming rules: a toolkit slug made readable, and the environment variable names that
// carry a tool-router session's headers to an engine.
#include "records/composio.hpp"

#include <algorithm>

#include <utf8proc.h>

#include "core/text.hpp"

namespace halvo::records::composio {

std::string readable_toolkit_name(std::string_view slug) {
    std::string out;
    std::size_t i = 0;
    while (i <= slug.size()) {
        const std::size_t j = slug.find_first_of("_-", i);
        const std::string_view piece =
            slug.substr(i, j == std::string_view::npos ? slug.npos : j - i);
        if (!piece.empty()) {
            if (!out.empty()) out.push_back(' ');
            const auto chars = text::decode_utf8(piece);
            std::string first;
            text::append_utf8(first, chars.front());
            text::append_utf8(out, static_cast<char32_t>(utf8proc_toupper(
                                       static_cast<utf8proc_int32_t>(chars.front()))));
            out += piece.substr(std::min(first.size(), piece.size()));
        }
        if (j == std::string_view::npos) break;
        i = j + 1;
    }
    return out;
}

std::vector<std::tuple<std::string, std::string, std::string>> header_env_vars(
    std::string_view server_name, const std::map<std::string, std::string>& headers) {
    std::string prefix;
    for (const char c : server_name)
        prefix.push_back(c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A')
                         : c == '-'           ? '_'
                                              : c);
    std::vector<std::tuple<std::string, std::string, std::string>> out;
    std::size_t index = 0;
    for (const auto& [name, value] : headers)
        out.emplace_back(name, value, prefix + "_HDR_" + std::to_string(index++));
    return out;
}

}  // namespace halvo::records::composio
