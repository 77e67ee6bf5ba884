// The three-way line merge: the hunks of a line diff against a base (longest common subsequence,
// bounded table) and the merge of two such diffs without conflict markers.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace halvo::line_merge {

// The most cells of one comparison table ((base lines + 1) x (changed lines + 1)).
inline constexpr std::uint64_t kCellCap = 2'000'000;

// A text's lines: each ends just after its line feed; a last line without one is the rest.
std::vector<std::string_view> split_lines(std::string_view text);

// One change against the base: base lines [base_start, base_end) replaced by `lines` (a pure
// insertion before base line base_start when the range is empty).
struct LineHunk {
    std::vector<std::string_view> lines;
    std::size_t base_start = 0;
    std::size_t base_end = 0;
};

// `diff_lines`: the hunks turning the base into the changed lines, in base order; nothing when the
// table would exceed kCellCap cells.
std::optional<std::vector<LineHunk>> diff_lines(const std::vector<std::string_view>& base,
                                                const std::vector<std::string_view>& changed);

// `merge_lines`: both sides' edits applied to the base; where they touch the same base lines,
// `ours` wins and that edit of `theirs` is left out. Nothing when a diff exceeds the cell cap.
std::optional<std::string> merge_lines(std::string_view base, std::string_view ours,
                                       std::string_view theirs);

}  // namespace halvo::line_merge
