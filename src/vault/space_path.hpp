// The Space-relative path: a "/"-separated path below a Space folder, in NFC, that never leaves the
// Space; and `path_key`, its identity key, equal to the database's generated `rel_path_key`.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace halvo::vault {

// The path's identity key: its NFC form with every character replaced by the first character of
// its lower-case mapping, one for one (U+0130 becomes "i", capital sigma always "σ"). Equals what
// the database computes for `rel_path_key` (lower(normalize(p, NFC) collate "pg_c_utf8")).
// Also known as `nfc_key`.
std::string path_key(std::string_view rel_path);

// A Space-relative path as every module that touches a Space file takes it. The document store's
// Space-relative path is this same type.
//
// parse() accepts "\" as a separator, drops one leading "./", and brings the text to NFC; it
// refuses an empty path, an absolute path (a leading "/" or "\", a drive letter), an empty part
// ("a//b", a trailing "/"), the parts "." and "..", a ".git" part in any letter case, and NUL.
class SpacePath {
  public:
    // Throws halvo::Error "invalid Space-relative path {path}: {reason}".
    static SpacePath parse(std::string_view raw);
    static std::optional<SpacePath> try_parse(std::string_view raw);

    const std::string& str() const { return path_; }
    std::string key() const { return path_key(path_); }
    // The last part (the file or folder name).
    std::string_view name() const;
    // The folder part without a trailing "/"; the empty text at the Space root.
    std::string_view parent() const;

    bool operator==(const SpacePath&) const = default;
    auto operator<=>(const SpacePath&) const = default;

  private:
    explicit SpacePath(std::string p) : path_(std::move(p)) {}
    std::string path_;
};

// Why a raw path is not a Space-relative path; nothing when it is one.
std::optional<std::string> space_path_problem(std::string_view raw);

// `normalize_rel_path` (the document store's reader of a path as sent; SpacePath::parse is the
// lenient reader of paths that other tools wrote, with "\" as a separator; both share one part
// rule): the canonical Space-relative text of a path as the front end, an agent or
// another subsystem sends it: leading and trailing "/" stripped (nothing left: the empty text, the
// Space root), then refused when any character is a control character, or a part is empty, ".",
// "..", ".git" in any letter case, holds a backslash, or the first starts with a drive ("c:");
// the NFC form otherwise. The refusal is the Error "invalid path: " and the whole input quoted
// (`text::debug_quoted`). Every document command takes its path through it.
std::string normalize_rel_path(std::string_view raw);

// `parent_folder`: the text before the last "/" (the empty text when there is none, or when it is
// the first character).
std::string parent_folder(std::string_view rel_path);

// `join_rel_path`: the folder without "/" at either end, "/" and the name; the name alone at the
// Space root.
std::string join_rel_path(std::string_view folder, std::string_view name);

}  // namespace halvo::vault
