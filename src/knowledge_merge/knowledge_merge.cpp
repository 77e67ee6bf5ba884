// Merging Knowledge layer files: the preferred side by "updated:", log files by day with their
// lines united, entity pages by section (claims and timelines united, struck claims winning over
// their plain copies, other sections three-way), human notes changed on both sides refused.
#include "knowledge_merge/knowledge_merge.hpp"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <set>

#include "core/text.hpp"

namespace halvo::knowledge_merge {
using namespace text;  // trims and prefixes

namespace {

std::vector<std::string_view> lines_of(std::string_view text) {
    std::vector<std::string_view> out;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string_view::npos) end = text.size();
        std::string_view line = text.substr(start, end - start);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        out.push_back(line);
        start = end + 1;
    }
    return out;
}

bool valid_date(std::string_view d) {
    if (d.size() != 10 || d[4] != '-' || d[7] != '-') return false;
    for (std::size_t i : {0, 1, 2, 3, 5, 6, 8, 9})
        if (d[i] < '0' || d[i] > '9') return false;
    auto num = [&](std::size_t at, std::size_t n) {
        int v = 0;
        for (std::size_t i = at; i < at + n; ++i) v = v * 10 + (d[i] - '0');
        return v;
    };
    const std::chrono::year_month_day ymd{std::chrono::year{num(0, 4)},
                                          std::chrono::month{static_cast<unsigned>(num(5, 2))},
                                          std::chrono::day{static_cast<unsigned>(num(8, 2))}};
    return ymd.ok();
}

std::optional<std::int64_t> parse_integer(std::string_view s) {
    std::string_view digits = s;
    if (!digits.empty() && (digits[0] == '+' || digits[0] == '-')) digits.remove_prefix(1);
    if (digits.empty() ||
        !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return std::nullopt;
    std::int64_t v = 0;
    const char* first = s.data() + (s[0] == '+' ? 1 : 0);
    auto r = std::from_chars(first, s.data() + s.size(), v);
    if (r.ec != std::errc() || r.ptr != s.data() + s.size()) return std::nullopt;
    return v;
}

std::string updated_value(std::string_view text) {
    const auto fm = split_knowledge_front_matter(text).front_matter;
    if (!fm) return {};
    for (auto line : lines_of(*fm))
        if (starts_with(line, "updated:")) return std::string(trim(line.substr(8)));
    return {};
}

void write_front_matter(std::string& out, const std::optional<std::string>& fm) {
    if (fm) out += "---\n" + *fm + "\n---\n\n";
}

void write_preamble(std::string& out, std::string_view preamble) {
    if (!trim(preamble).empty()) out += std::string(trim_end(preamble)) + "\n\n";
}

std::string finish(std::string out) {
    out.resize(trim_end(out).size());
    return out + "\n";
}

std::string join_lines(const std::vector<std::string>& lines) {
    return join(lines, "\n");
}

const DatedSection* first_dated(const DatedBody& b, const std::string& date) {
    for (const auto& s : b.sections)
        if (s.date == date) return &s;
    return nullptr;
}

std::string first_heading_body(const HeadingBody& b, const std::string& heading) {
    for (const auto& s : b.sections)
        if (s.heading == heading) return s.body;
    return {};
}

bool is_log_path(std::string_view path) {
    return path == "Knowledge/Log.md" || starts_with(path, "Knowledge/Log/");
}

std::string merge_log(std::string_view ours, std::string_view theirs, bool ours_first) {
    const auto so = split_knowledge_front_matter(ours), st = split_knowledge_front_matter(theirs);
    const auto po = parse_dated_sections(so.body), pt = parse_dated_sections(st.body);
    std::set<std::string, std::greater<>> dates;
    for (const auto* b : {&po, &pt})
        for (const auto& s : b->sections) dates.insert(s.date);
    std::string out;
    write_front_matter(out, ours_first ? so.front_matter : st.front_matter);
    write_preamble(out, ours_first ? po.preamble : pt.preamble);
    for (const auto& date : dates) {
        const DatedSection* a = first_dated(po, date);
        const DatedSection* b = first_dated(pt, date);
        std::optional<std::int64_t> seq;
        std::vector<std::string> lines;
        if (a && b) {
            seq = a->seq && b->seq ? std::max(*a->seq, *b->seq) : a->seq ? a->seq : b->seq;
            lines = merge_line_sets(join_lines(a->lines), join_lines(b->lines));
        } else {
            const DatedSection* one = a ? a : b;
            seq = one->seq;
            lines = one->lines;
        }
        out += "## [" + date + "]\n\n";
        if (seq) out += "seq: " + std::to_string(*seq) + "\n\n";
        for (const auto& l : lines) out += l + "\n";
        out += "\n";
    }
    return finish(std::move(out));
}

std::string claims_union(const std::string& a, const std::string& b) {
    const auto all = merge_line_sets(a, b);
    std::vector<std::string> struck;
    for (const auto& l : all)
        if (l.find("~~") != std::string::npos) struck.push_back(l);
    std::vector<std::string> kept;
    for (const auto& l : all) {
        if (l.find("~~") == std::string::npos) {
            std::string_view core = trim(l);
            while (!core.empty() && core.front() == '-') core.remove_prefix(1);
            core = trim(core);
            if (!core.empty() && std::any_of(struck.begin(), struck.end(), [&](const auto& s) {
                    return s.find(core) != std::string::npos;
                }))
                continue;  // a struck-through copy supersedes the plain line
        }
        kept.push_back(l);
    }
    return join_lines(kept);
}

std::optional<std::string> merge_page(std::string_view ours, std::string_view theirs,
                                      const std::optional<std::string>& base, bool ours_first) {
    const auto so = split_knowledge_front_matter(ours), st = split_knowledge_front_matter(theirs);
    const auto sb = split_knowledge_front_matter(base.value_or(""));
    const auto po = parse_heading_sections(so.body), pt = parse_heading_sections(st.body);
    const auto pb = base ? parse_heading_sections(sb.body) : HeadingBody{};
    const std::string no = first_heading_body(po, "Notes"), nt = first_heading_body(pt, "Notes"),
                      nb = first_heading_body(pb, "Notes");
    // Notes are written by people: two different edits of them are a conflict for a person.
    if (no != nt && no != nb && nt != nb) return std::nullopt;

    std::vector<std::string> headings;
    for (const auto* b : {ours_first ? &po : &pt, ours_first ? &pt : &po})
        for (const auto& s : b->sections)
            if (std::find(headings.begin(), headings.end(), s.heading) == headings.end())
                headings.push_back(s.heading);
    auto three_way = [&](const std::string& o, const std::string& t, const std::string& b) {
        if (o == b) return t;
        if (t == b) return o;
        return ours_first ? o : t;
    };
    std::string out;
    write_front_matter(out, ours_first ? so.front_matter : st.front_matter);
    write_preamble(out, three_way(po.preamble, pt.preamble, pb.preamble));
    for (const auto& h : headings) {
        const std::string o = first_heading_body(po, h), t = first_heading_body(pt, h);
        std::string body;
        if (o == t)
            body = o;
        else if (h == "Claims" || h == "Timeline")
            body = claims_union(o, t);
        else
            body = three_way(o, t, first_heading_body(pb, h));
        std::string_view inner = body;
        while (!inner.empty() && inner.front() == '\n') inner.remove_prefix(1);
        while (!inner.empty() && inner.back() == '\n') inner.remove_suffix(1);
        out += "## " + h + "\n";
        if (!inner.empty())
            out += "\n" + std::string(inner) + "\n\n";
        else
            out += "\n";
    }
    return finish(std::move(out));
}

}  // namespace

FrontMatterSplit split_knowledge_front_matter(std::string_view text) {
    if (!starts_with(text, "---\n")) return {std::nullopt, std::string(text)};
    const std::size_t close = text.find("\n---\n", 3);
    if (close == std::string_view::npos) return {std::nullopt, std::string(text)};
    std::string fm = close > 4 ? std::string(text.substr(4, close - 4)) : std::string();
    return {std::move(fm), std::string(text.substr(close + 5))};
}

DatedBody parse_dated_sections(std::string_view body) {
    DatedBody out;
    for (auto line : lines_of(body)) {
        const std::string_view t = trim(line);
        if (starts_with(t, "## [")) {
            std::string_view rest = t.substr(4);
            const auto close = rest.find(']');
            const std::string_view date =
                close == std::string_view::npos ? rest : rest.substr(0, close);
            if (valid_date(date)) {
                out.sections.push_back({std::string(date), std::nullopt, {}});
                continue;
            }
        }
        if (out.sections.empty()) {
            out.preamble += std::string(line) + "\n";
            continue;
        }
        auto& s = out.sections.back();
        if (starts_with(t, "seq:"))
            if (auto v = parse_integer(trim(t.substr(4)))) {
                s.seq = s.seq ? std::max(*s.seq, *v) : *v;
                continue;
            }
        if (!t.empty()) s.lines.emplace_back(t);
    }
    return out;
}

HeadingBody parse_heading_sections(std::string_view body) {
    HeadingBody out;
    for (auto line : lines_of(body)) {
        if (starts_with(line, "## ")) {
            out.sections.push_back({std::string(trim(line.substr(3))), {}});
            continue;
        }
        (out.sections.empty() ? out.preamble : out.sections.back().body) +=
            std::string(line) + "\n";
    }
    return out;
}

std::vector<std::string> merge_line_sets(std::string_view a, std::string_view b) {
    if (a < b) std::swap(a, b);
    std::vector<std::string> out;
    std::set<std::string, std::less<>> seen;
    for (auto text : {a, b})
        for (auto line : lines_of(text)) {
            const std::string_view l = trim_end(line);
            if (trim(l).empty() || seen.count(l)) continue;
            seen.emplace(l);
            out.emplace_back(l);
        }
    return out;
}

bool prefer_ours(std::string_view ours, std::string_view theirs) {
    const std::string uo = updated_value(ours), ut = updated_value(theirs);
    if (uo != ut) return uo > ut;
    return ours > theirs;
}

std::optional<std::string> merge_knowledge_file(std::string_view path,
                                                const std::optional<std::string>& base,
                                                std::string_view ours, std::string_view theirs) {
    if (!starts_with(path, "Knowledge/") || !ends_with(path, ".md")) return std::nullopt;
    if (ours == theirs) return std::string(ours);
    const bool ours_first = prefer_ours(ours, theirs);
    if (is_log_path(path)) return merge_log(ours, theirs, ours_first);
    return merge_page(ours, theirs, base, ours_first);
}

}  // namespace halvo::knowledge_merge
