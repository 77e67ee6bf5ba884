// Folder names of home projects: the slug of a project name (Unicode letters and numbers) and the
// device-name guard.
#include "home/folder_names.hpp"

#include <array>

#include "core/ids.hpp"
#include "core/text.hpp"

namespace halvo::home {

std::string slugify_folder_name(std::string_view name) {
    std::string out;
    bool pending = false;
    for (char32_t c : text::decode_utf8(name)) {
        if (!text::is_alphanumeric(c)) {
            pending = true;
            continue;
        }
        if (pending && !out.empty()) out += '-';
        pending = false;
        std::string one;
        text::append_utf8(one, c);
        out += text::to_lower(one);
    }
    if (out.empty()) return text::ascii_lower(Ulid::generate().str());
    return out;
}

std::string avoid_reserved_device_name(std::string name) {
    static constexpr std::array<std::string_view, 4> kPlain{"con", "prn", "aux", "nul"};
    bool reserved = false;
    for (auto r : kPlain) reserved = reserved || name == r;
    if (name.size() == 4 && (name.starts_with("com") || name.starts_with("lpt")) &&
        name[3] >= '1' && name[3] <= '9')
        reserved = true;
    if (reserved) name += "-1";
    return name;
}

std::string project_folder_slug(std::string_view name) {
    return avoid_reserved_device_name(slugify_folder_name(name));
}

}  // namespace halvo::home
