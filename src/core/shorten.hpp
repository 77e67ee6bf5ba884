// Shortening of file and folder names and of Space-relative paths to UTF-16 unit and byte budgets,
// cutting at word boundaries and never producing an empty name or a reserved device name.
#pragma once

#include <cstddef>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

namespace halvo::text {

// Budget meaning "no limit in UTF-16 units".
inline constexpr std::size_t kNoUnitLimit = std::numeric_limits<std::size_t>::max();
// Budget of a joined relative path, in UTF-16 units.
inline constexpr std::size_t kPathUnitBudget = 216;
// Byte limit of one name.
inline constexpr std::size_t kNameByteLimit = 255;

// Unicode white space, or one of ( + , - . ; [ _ {
bool is_break_char(char32_t c);

// `name` unchanged when it fits both budgets; otherwise a shortened name that fits them (only a
// single leftover character, or "-", can exceed them).
std::string shorten_name(std::string_view name, std::size_t budget_units, std::size_t budget_bytes,
                         std::size_t min_units);

// Shortens the longest segments step by step until the joined path fits kPathUnitBudget; never
// adds, removes or reorders segments. The result can still be too long (see the implementation).
std::vector<std::string> shorten_path_segments(std::vector<std::string> segments);

}  // namespace halvo::text
