// Long-name shortening: the shortened form of a Space-relative path too long for every machine of
// the organisation (240 UTF-16 units in all, 255 bytes a name), a file name fitted into its
// folders with an optional suffix, and a free folder name beside an existing one.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace halvo::pathfix {

inline constexpr std::size_t kPathUnits = 240;
inline constexpr std::size_t kNameBytes = 255;
inline constexpr std::size_t kFloorUnits = 8;
inline constexpr std::size_t kExtensionUnits = 17;

// A name's stem and extension (the part from the last "." when that "." is not the first
// character, the part is at least 2 bytes, at most 17 units and holds no space).
std::pair<std::string, std::string> split_stem(std::string_view name);

// `shorten_path`: folder names cut until the folder part fits (216 units), the file name fitted
// into what remains. Never changes the number of names; may equal the input.
std::string shorten_path(std::string_view path);

// `fit_name` (also known as `fit_name_in_folder`): `name` with `suffix` before its extension,
// its stem cut so that the folders (one "/" after each) and the name stay within 240 units and
// the name within 255 bytes. A cut name that is a device name gets "-1".
std::string fit_name(const std::vector<std::string>& folders, std::string_view name,
                     std::string_view suffix);

// `free_folder_name`: `name`, else name-2, name-3, ... whichever does not exist in the Space folder
// joined with `folder_above`. Bounded: fails after 10,000 tries.
std::string free_folder_name(const std::filesystem::path& space_folder,
                             std::string_view folder_above, std::string_view name);

}  // namespace halvo::pathfix
