// App list entries.
#include "desk/app_summary.hpp"

#include <utf8proc.h>

#include "core/text.hpp"

namespace halvo::desk {

std::string app_title_from_slug(std::string_view slug) {
    std::string out;
    for (auto& piece : text::split(slug, '-')) {
        if (piece.empty()) continue;
        if (!out.empty()) out += ' ';
        auto chars = text::decode_utf8(piece);
        std::string word;
        for (std::size_t i = 0; i < chars.size(); ++i)
            text::append_utf8(word, i == 0 ? static_cast<char32_t>(utf8proc_toupper(
                                                 static_cast<utf8proc_int32_t>(chars[0])))
                                           : chars[i]);
        out += word;
    }
    return out;
}

}  // namespace halvo::desk
