// Names a shared Space can hold everywhere (Windows' rules), names fitted to the path budgets, and
// bounded searches for free names beside existing files.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <utility>

namespace halvo::watcher {

// `invalid_name_char_at`: the component is empty, holds a control character, one of "*:<>?| or
// ends in a space or a dot, or its stem is a reserved device name (con, prn, aux, nul, com1-9,
// lpt1-9, any ASCII case).
bool invalid_name_char_at(std::string_view component);

// `path_fits_shared_space`: every component holdable, at most 240 UTF-16 units in all, every
// component at most 255 bytes.
bool path_fits_shared_space(std::string_view rel);

// `holdable_rel_path`: each component that `invalid_name_char_at` finds wrong rewritten.
std::string holdable_rel_path(std::string_view rel);

// A file name's stem and extension (".ext"); a name whose only dot is its first character, or with
// no dot, has no extension.
std::pair<std::string, std::string> split_extension(std::string_view name);

// `fit_name_to_path`: `name` with `suffix` put before its extension, its stem cut so that the
// folder part, its "/" and the name stay within 240 UTF-16 units and the name within 255 bytes.
std::string fit_name_to_path(std::string_view folder_part, std::string_view name,
                             std::string_view suffix);

// `next_free_path`: the fitted name, or name-2, name-3, ... under which nothing lies in `folder`.
// Bounded: fails after 9,999 tries.
std::string next_free_path(const std::filesystem::path& folder, std::string_view folder_part,
                           std::string_view name);

// `rename_to_holdable_name`: moves the file at space/rel to a name the shared Space can hold (never
// over another file: a name taken meanwhile is searched again, a bounded number of times); returns
// the path it now lies under, the same path when the holdable name is the one it has.
std::string rename_to_holdable_name(const std::filesystem::path& space, const std::string& rel);

// `free_file_path`: the path, else stem-2..stem-999 + extension, else stem-{32 hex} + extension.
std::filesystem::path free_file_path(const std::filesystem::path& path);
// `free_child_path`: folder/name, else name-2..name-999, else name-{32 hex}.
std::filesystem::path free_child_path(const std::filesystem::path& folder, const std::string& name);

}  // namespace halvo::watcher
