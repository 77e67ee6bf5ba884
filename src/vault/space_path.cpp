// The Space-relative path type and its identity key (NFC, then the simple lower-case mapping of
// each character, as the database's pg_c_utf8 lower() does).
#include "vault/space_path.hpp"

#include <utf8proc.h>

#include "core/error.hpp"
#include "core/text.hpp"

namespace halvo::vault {

std::string path_key(std::string_view rel_path) {
    if (text::is_ascii(rel_path)) return text::ascii_lower(rel_path);
    // Not text::to_lower: the database maps one character to one (no final sigma, no "i" plus
    // a combining dot for U+0130), and the key must equal the database's.
    std::string out;
    out.reserve(rel_path.size());
    for (char32_t c : text::decode_utf8(text::nfc(rel_path)))
        text::append_utf8(
            out, static_cast<char32_t>(utf8proc_tolower(static_cast<utf8proc_int32_t>(c))));
    return out;
}

namespace {

std::string normalise_separators(std::string_view raw) {
    std::string s(raw);
    for (auto& c : s)
        if (c == '\\') c = '/';
    if (s.rfind("./", 0) == 0) s.erase(0, 2);
    return s;
}

bool is_drive_prefix(std::string_view s) {
    return s.size() >= 2 && s[1] == ':' &&
           ((s[0] >= 'a' && s[0] <= 'z') || (s[0] >= 'A' && s[0] <= 'Z'));
}

// The one rule of a path part, shared by both readers: why the part cannot stand in a
// Space-relative path; nothing when it can.
std::optional<std::string> part_problem(std::string_view part) {
    if (part.empty()) return "empty part";
    if (part == "." || part == "..") return "part " + std::string(part);
    if (text::ascii_lower(part) == ".git") return "part .git";
    return std::nullopt;
}

}  // namespace

std::optional<std::string> space_path_problem(std::string_view raw) {
    const std::string s = normalise_separators(raw);
    if (s.empty()) return "empty path";
    if (s.find('\0') != std::string::npos) return "NUL in path";
    if (s.front() == '/') return "absolute path";
    if (is_drive_prefix(s)) return "absolute path";
    for (const auto& part : text::split(s, '/'))
        if (auto problem = part_problem(part)) return problem;
    return std::nullopt;
}

SpacePath SpacePath::parse(std::string_view raw) {
    if (auto problem = space_path_problem(raw))
        throw Error("invalid Space-relative path " + text::debug_quoted(raw) + ": " + *problem);
    return SpacePath(text::nfc(normalise_separators(raw)));
}

std::optional<SpacePath> SpacePath::try_parse(std::string_view raw) {
    if (space_path_problem(raw)) return std::nullopt;
    return SpacePath(text::nfc(normalise_separators(raw)));
}

std::string_view SpacePath::name() const {
    auto pos = path_.rfind('/');
    return pos == std::string::npos ? std::string_view(path_)
                                    : std::string_view(path_).substr(pos + 1);
}

std::string_view SpacePath::parent() const {
    auto pos = path_.rfind('/');
    return pos == std::string::npos ? std::string_view() : std::string_view(path_).substr(0, pos);
}

namespace {

bool is_control(char32_t c) {
    return c <= 0x1F || (c >= 0x7F && c <= 0x9F);
}

}  // namespace

std::string normalize_rel_path(std::string_view raw) {
    auto refuse = [&]() -> Error { return Error("invalid path: " + text::debug_quoted(raw)); };
    if (!text::is_valid_utf8(raw)) throw refuse();
    for (unsigned char b : raw)
        if (b < 0x20 || b == 0x7F) throw refuse();
    if (!text::is_ascii(raw))
        for (char32_t c : text::decode_utf8(raw))
            if (is_control(c)) throw refuse();
    std::string_view s = raw;
    while (!s.empty() && s.front() == '/') s.remove_prefix(1);
    while (!s.empty() && s.back() == '/') s.remove_suffix(1);
    if (s.empty()) return {};
    bool first = true;
    for (const auto& part : text::split(s, '/')) {
        if (part_problem(part) || part.find('\\') != std::string::npos) throw refuse();
        // A drive designator read as a Windows path prefix ("c:notes").
        if (first && is_drive_prefix(part)) throw refuse();
        first = false;
    }
    return text::nfc(s);
}

std::string parent_folder(std::string_view rel_path) {
    auto pos = rel_path.rfind('/');
    if (pos == std::string_view::npos || pos == 0) return {};
    return std::string(rel_path.substr(0, pos));
}

std::string join_rel_path(std::string_view folder, std::string_view name) {
    while (!folder.empty() && folder.front() == '/') folder.remove_prefix(1);
    while (!folder.empty() && folder.back() == '/') folder.remove_suffix(1);
    if (folder.empty()) return std::string(name);
    std::string out(folder);
    out += '/';
    out += name;
    return out;
}

}  // namespace halvo::vault
