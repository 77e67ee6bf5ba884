// diff_lines by a bottom-up LCS table walked from the top left (ties drop the base line first),
// and merge_lines, which drops every theirs hunk that overlaps an ours hunk.
#include "line_merge/line_merge.hpp"

#include <algorithm>
#include <limits>

namespace halvo::line_merge {

std::vector<std::string_view> split_lines(std::string_view text) {
    std::vector<std::string_view> out;
    std::size_t start = 0;
    while (start < text.size()) {
        auto nl = text.find('\n', start);
        std::size_t end = nl == std::string_view::npos ? text.size() : nl + 1;
        out.push_back(text.substr(start, end - start));
        start = end;
    }
    return out;
}

std::optional<std::vector<LineHunk>> diff_lines(const std::vector<std::string_view>& base,
                                                const std::vector<std::string_view>& changed) {
    const std::uint64_t m = base.size(), n = changed.size();
    const std::uint64_t rows = m + 1, cols = n + 1;
    if (cols != 0 && rows > std::numeric_limits<std::uint64_t>::max() / cols) return std::nullopt;
    if (rows * cols > kCellCap) return std::nullopt;
    std::vector<std::uint32_t> t(rows * cols, 0);
    auto at = [&](std::uint64_t i, std::uint64_t j) -> std::uint32_t& { return t[i * cols + j]; };
    for (std::uint64_t i = m; i-- > 0;)
        for (std::uint64_t j = n; j-- > 0;)
            at(i, j) =
                base[i] == changed[j] ? at(i + 1, j + 1) + 1 : std::max(at(i + 1, j), at(i, j + 1));
    std::vector<std::pair<std::size_t, std::size_t>> matches;
    std::uint64_t i = 0, j = 0;
    while (i < m && j < n) {
        if (base[i] == changed[j]) {
            matches.emplace_back(i, j);
            ++i;
            ++j;
        } else if (at(i + 1, j) >= at(i, j + 1)) {
            ++i;
        } else {
            ++j;
        }
    }
    t.clear();
    t.shrink_to_fit();
    matches.emplace_back(m, n);
    std::vector<LineHunk> hunks;
    std::size_t pa = 0, pb = 0;
    for (auto [ai, bi] : matches) {
        if (pb < bi || pa < ai) {
            LineHunk h;
            h.lines.assign(changed.begin() + static_cast<std::ptrdiff_t>(pb),
                           changed.begin() + static_cast<std::ptrdiff_t>(bi));
            h.base_start = pa;
            h.base_end = ai;
            hunks.push_back(std::move(h));
        }
        pa = ai + 1;
        pb = bi + 1;
    }
    return hunks;
}

namespace {

bool is_insertion(const LineHunk& h) {
    return h.base_start == h.base_end;
}

bool conflicts(const LineHunk& t, const std::vector<LineHunk>& ours) {
    for (const auto& o : ours) {
        if (is_insertion(t)) {
            const auto p = t.base_start;
            if (is_insertion(o) && o.base_start == p && o.lines != t.lines) return true;
            if (!is_insertion(o) && o.base_start < p && p < o.base_end) return true;
        } else {
            if (!is_insertion(o) && t.base_start < o.base_end && o.base_start < t.base_end)
                return true;
            if (is_insertion(o) && t.base_start < o.base_start && o.base_start < t.base_end)
                return true;
        }
    }
    return false;
}

}  // namespace

std::optional<std::string> merge_lines(std::string_view base, std::string_view ours,
                                       std::string_view theirs) {
    const auto b = split_lines(base), o = split_lines(ours), t = split_lines(theirs);
    auto ours_hunks = diff_lines(b, o);
    if (!ours_hunks) return std::nullopt;
    auto theirs_hunks = diff_lines(b, t);
    if (!theirs_hunks) return std::nullopt;
    const std::size_t m = b.size();
    std::vector<char> covered(m, 0), dropped(theirs_hunks->size(), 0);
    for (const auto& h : *ours_hunks)
        for (auto k = h.base_start; k < h.base_end; ++k) covered[k] = 1;
    for (std::size_t k = 0; k < theirs_hunks->size(); ++k) {
        const auto& h = (*theirs_hunks)[k];
        if (conflicts(h, *ours_hunks)) {
            dropped[k] = 1;
            continue;
        }
        for (auto c = h.base_start; c < h.base_end; ++c) covered[c] = 1;
    }
    std::string out;
    out.reserve(std::max(ours.size(), theirs.size()));
    std::size_t oi = 0, ti = 0;
    for (std::size_t j = 0; j <= m; ++j) {
        const LineHunk* ours_here = nullptr;
        while (oi < ours_hunks->size() && (*ours_hunks)[oi].base_start < j) ++oi;
        if (oi < ours_hunks->size() && (*ours_hunks)[oi].base_start == j) {
            ours_here = &(*ours_hunks)[oi];
            for (auto line : ours_here->lines) out += line;
        }
        while (ti < theirs_hunks->size() && (*theirs_hunks)[ti].base_start < j) ++ti;
        for (auto k = ti; k < theirs_hunks->size() && (*theirs_hunks)[k].base_start == j; ++k) {
            const auto& h = (*theirs_hunks)[k];
            if (dropped[k]) continue;
            // The same lines inserted at the same place by both sides appear once.
            if (is_insertion(h) && ours_here && is_insertion(*ours_here) &&
                ours_here->lines == h.lines)
                continue;
            for (auto line : h.lines) out += line;
        }
        if (j < m && !covered[j]) out += b[j];
    }
    return out;
}

}  // namespace halvo::line_merge
