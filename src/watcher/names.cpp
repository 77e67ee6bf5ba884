// Holdable names, the name fitting to the path budgets and the free-name searches; renames that
// must not replace go through rename-no-replace and search again when they lose a race.
#include "watcher/names.hpp"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>

#include "core/error.hpp"
#include "core/ids.hpp"
#include "core/text.hpp"
#include "platform/fs.hpp"

namespace halvo::watcher {
namespace fs = std::filesystem;

namespace {

constexpr std::size_t kPathUnits = 240;
constexpr std::size_t kNameBytes = 255;

bool is_reserved_stem(std::string_view stem) {
    auto s = text::ascii_lower(stem);
    if (s == "con" || s == "prn" || s == "aux" || s == "nul") return true;
    if (s.size() == 4 && (text::starts_with(s, "com") || text::starts_with(s, "lpt")) &&
        s[3] >= '1' && s[3] <= '9')
        return true;
    return false;
}

std::string_view stem_before_first_dot(std::string_view c) {
    auto dot = c.find('.');
    return dot == std::string_view::npos ? c : c.substr(0, dot);
}

bool bad_char(char32_t c) {
    return c < 32 || (c >= 127 && c <= 159) || c == '"' || c == '*' || c == ':' || c == '<' ||
           c == '>' || c == '?' || c == '|';
}

bool exists_nofollow(const fs::path& p) {
    struct stat st {};
    return ::lstat(p.c_str(), &st) == 0;
}

// Cuts the string to at most `units` UTF-16 units and `bytes` bytes, at a character boundary.
std::string cut(std::string_view s, std::size_t units, std::size_t bytes) {
    std::string out;
    std::size_t u = 0;
    for (char32_t c : text::decode_utf8(s)) {
        std::string ch;
        text::append_utf8(ch, c);
        std::size_t cu = c > 0xFFFF ? 2 : 1;
        if (u + cu > units || out.size() + ch.size() > bytes) break;
        u += cu;
        out += ch;
    }
    return out;
}

std::string random_hex32() {
    return Uuid::v4().simple();
}

}  // namespace

bool invalid_name_char_at(std::string_view component) {
    if (component.empty()) return true;
    for (char32_t c : text::decode_utf8(component))
        if (bad_char(c)) return true;
    if (component.back() == ' ' || component.back() == '.') return true;
    return is_reserved_stem(stem_before_first_dot(component));
}

bool path_fits_shared_space(std::string_view rel) {
    for (const auto& c : text::split(rel, '/'))
        if (invalid_name_char_at(c) || c.size() > kNameBytes) return false;
    return text::utf16_length(rel) <= kPathUnits;
}

std::string holdable_rel_path(std::string_view rel) {
    if (rel.empty()) return {};
    std::vector<std::string> out;
    for (const auto& c : text::split(rel, '/')) {
        if (!invalid_name_char_at(c)) {
            out.push_back(c);
            continue;
        }
        std::string fixed;
        for (char32_t ch : text::decode_utf8(c)) {
            if (bad_char(ch))
                fixed += '-';
            else
                text::append_utf8(fixed, ch);
        }
        while (!fixed.empty() && (fixed.back() == '.' || fixed.back() == ' ')) fixed.pop_back();
        if (fixed.empty()) fixed = "-";
        auto stem = stem_before_first_dot(fixed);
        if (is_reserved_stem(stem)) fixed.insert(stem.size(), "-1");
        out.push_back(std::move(fixed));
    }
    return text::join(out, "/");
}

std::pair<std::string, std::string> split_extension(std::string_view name) {
    auto dot = name.rfind('.');
    if (dot == std::string_view::npos || dot == 0) return {std::string(name), ""};
    return {std::string(name.substr(0, dot)), std::string(name.substr(dot))};
}

std::string fit_name_to_path(std::string_view folder_part, std::string_view name,
                             std::string_view suffix) {
    std::string stem(name), ext;
    auto dot = name.rfind('.');
    if (dot != std::string_view::npos && dot > 0) {
        auto candidate = name.substr(dot);
        if (text::utf16_length(candidate) <= 17 && candidate.find(' ') == std::string_view::npos) {
            stem = std::string(name.substr(0, dot));
            ext = std::string(candidate);
        }
    }
    std::size_t folder_units = text::utf16_length(folder_part) + (folder_part.empty() ? 0 : 1);
    std::size_t fixed_units = text::utf16_length(ext) + text::utf16_length(suffix);
    std::size_t fixed_bytes = ext.size() + suffix.size();
    std::size_t unit_room =
        kPathUnits > folder_units + fixed_units ? kPathUnits - folder_units - fixed_units : 1;
    std::size_t byte_room = kNameBytes > fixed_bytes ? kNameBytes - fixed_bytes : 1;
    std::string fitted = cut(stem, unit_room, byte_room);
    if (fitted.empty()) fitted = cut(stem, 1, 4);
    if (is_reserved_stem(stem_before_first_dot(fitted + std::string(suffix) + ext))) fitted += "-1";
    return fitted + std::string(suffix) + ext;
}

std::string next_free_path(const fs::path& folder, std::string_view folder_part,
                           std::string_view name) {
    for (int n = 1; n <= 9999; ++n) {
        std::string suffix = n == 1 ? "" : "-" + std::to_string(n);
        std::string candidate = fit_name_to_path(folder_part, name, suffix);
        if (!exists_nofollow(folder / candidate)) return candidate;
    }
    throw Error("no free name for " + std::string(name) + " in " + folder.string());
}

std::string rename_to_holdable_name(const fs::path& space, const std::string& rel) {
    std::string candidate = holdable_rel_path(rel);
    auto slash = candidate.rfind('/');
    std::string folder_part = slash == std::string::npos ? "" : candidate.substr(0, slash);
    std::string name = slash == std::string::npos ? candidate : candidate.substr(slash + 1);
    name = fit_name_to_path(folder_part, name, "");
    std::string first = folder_part.empty() ? name : folder_part + "/" + name;
    if (first == rel) return rel;
    std::error_code ec;
    fs::create_directories(space / folder_part, ec);
    if (ec) throw Error(ec.message()).context("create " + (space / folder_part).string());
    // The free name can be taken between the search and the rename: the rename never replaces,
    // and a lost race searches again.
    for (int attempt = 0; attempt < 16; ++attempt) {
        std::string free = next_free_path(space / folder_part, folder_part, name);
        std::string result = folder_part.empty() ? free : folder_part + "/" + free;
        if (result == rel) return rel;
        try {
            platform::rename_no_replace(space / rel, space / result);
            return result;
        } catch (const Error&) {
            if (!exists_nofollow(space / result)) throw;
        }
    }
    throw Error("no free name for " + rel + " after repeated races");
}

fs::path free_file_path(const fs::path& path) {
    if (!exists_nofollow(path)) return path;
    std::string name = path.filename().string();
    std::string stem, ext;
    auto dot = name.rfind('.');
    if (dot == std::string::npos || dot == 0) {
        stem = name;
    } else {
        stem = name.substr(0, dot);
        ext = name.substr(dot);
    }
    if (stem.empty() || !text::is_valid_utf8(stem)) stem = "file";
    if (!text::is_valid_utf8(ext)) ext.clear();
    fs::path dir = path.parent_path();
    for (int n = 2; n <= 999; ++n) {
        auto candidate = dir / (stem + "-" + std::to_string(n) + ext);
        if (!exists_nofollow(candidate)) return candidate;
    }
    return dir / (stem + "-" + random_hex32() + ext);
}

fs::path free_child_path(const fs::path& folder, const std::string& name) {
    if (!exists_nofollow(folder / name)) return folder / name;
    for (int n = 2; n <= 999; ++n) {
        auto candidate = folder / (name + "-" + std::to_string(n));
        if (!exists_nofollow(candidate)) return candidate;
    }
    return folder / (name + "-" + random_hex32());
}

}  // namespace halvo::watcher
