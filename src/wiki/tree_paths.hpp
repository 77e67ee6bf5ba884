// The doc-tree path helpers: joining a folder and a name, fitting a file name or a folder path into
// the path limits of a Space, and a file path with a fresh random suffix for the free-name search.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "core/shorten.hpp"
#include "pathfix/long_names.hpp"

namespace halvo::wiki {

// The path limits of a Space, in UTF-16 code units as the platform counts path lengths: a file
// path (folders, one "/" after each, the name), one name in bytes, a folder path, and the floor
// below which no stem or folder name is cut.
inline constexpr std::size_t kFilePathUnits = pathfix::kPathUnits;      // 240
inline constexpr std::size_t kFileNameBytes = pathfix::kNameBytes;      // 255
inline constexpr std::size_t kFolderPathUnits = text::kPathUnitBudget;  // 216
inline constexpr std::size_t kNameFloorUnits = pathfix::kFloorUnits;    // 8

// `join_rel_path`: the folder without "/" at either end, "/" and the name; the name alone when the
// folder is empty. The name is used as it stands (vault::join_rel_path is this function).
std::string join_rel_path(std::string_view folder, std::string_view name);

// `compose_fitted_name` (also `shorten_name_to_fit`, pathfix::fit_name): the name with the suffix
// before its extension, its stem cut so that the folder's names (one "/" after each) and the name
// hold at most 240 units and the name at most 255 bytes; a stem is never cut below 8 units.
std::string compose_fitted_name(std::string_view folder, std::string_view name,
                                std::string_view suffix);

// `fit_name_in_folder` (also `fit_file_name`): compose_fitted_name without a suffix.
std::string fit_name_in_folder(std::string_view folder, std::string_view name);

// `fit_rel_path`: the file path with its file name fitted into its folder; folders never change.
std::string fit_rel_path(std::string_view rel_path);

// `suffixed_rel_path` (also `suffixed_candidate`): the file path with "-" and four fresh random
// lower-case Crockford base-32 characters before its name's extension, within the limits. Every
// call draws a new suffix; callers test the answer and call again from the same path.
std::string suffixed_rel_path(std::string_view rel_path);

// `fit_folder_path`: the folder path with its folder names shortened (`shorten_folder_names`, the
// longest first, never below 8 units) until it holds at most 216 units.
std::string fit_folder_path(std::string_view folder_path);

// `shorten_folder_names`: the folder names cut until, joined with "/", they hold at most 216 units.
std::vector<std::string> shorten_folder_names(std::vector<std::string> names);

// `cut_name_to_budget`: the name cut to the unit and byte budgets at a word end, never below the
// floor (or the name's length), trailing separators trimmed, "-1" after a reserved device name.
std::string cut_name_to_budget(std::string_view name, std::size_t budget_units,
                               std::size_t budget_bytes, std::size_t floor_units);

}  // namespace halvo::wiki
