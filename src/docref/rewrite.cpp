// The scan that rewrites references: fenced blocks and code spans kept, wikilinks, Markdown links
// (and images), angle-bracket paths and bare paths turned into "doc:" links where they resolve.
#include <algorithm>
#include <filesystem>

#include "core/percent.hpp"
#include "core/text.hpp"
#include "docref/doc_refs.hpp"
#include "vault/space_path.hpp"

namespace halvo::docref {
using namespace text;  // trims, case and UTF-8 helpers
namespace {

using std::string_view;
constexpr std::size_t npos = std::string_view::npos;

// The code point at `i` and its length in bytes (an invalid byte counts as itself, length 1).
std::pair<char32_t, std::size_t> char_at(string_view s, std::size_t i) {
    const auto c = static_cast<unsigned char>(s[i]);
    std::size_t len = c < 0x80         ? 1
                      : (c >> 5) == 6  ? 2
                      : (c >> 4) == 14 ? 3
                      : (c >> 3) == 30 ? 4
                                       : 1;
    if (i + len > s.size() || !is_valid_utf8(s.substr(i, len))) return {c, 1};
    const auto cps = decode_utf8(s.substr(i, len));
    return {cps.empty() ? c : cps[0], len};
}

bool is_space(char32_t c) {
    return is_unicode_space(c);
}

bool is_ascii_letter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// "C:\" or "C:/" at `i`.
bool drive_at(string_view s, std::size_t i) {
    return i + 2 < s.size() && is_ascii_letter(s[i]) && s[i + 1] == ':' &&
           (s[i + 2] == '\\' || s[i + 2] == '/');
}

bool looks_absolute(string_view s) {
    return (!s.empty() && s[0] == '/') || drive_at(s, 0);
}

std::string decode(string_view s) {
    std::string d = text::percent_decode(s);
    return is_valid_utf8(d) ? d : std::string(s);
}

bool has_uri_scheme(string_view s) {
    if (s.empty() || !is_ascii_letter(s[0])) return false;
    for (std::size_t i = 1; i < s.size(); ++i) {
        const char c = s[i];
        if (c == ':') return true;
        if (!(is_ascii_letter(c) || (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.'))
            return false;
    }
    return false;
}

std::string portable(string_view label, const Uuid& id, string_view rel, string_view rest = {}) {
    return "[" + std::string(label) + "](doc:" + id.hyphenated() + "/" + std::string(rel) +
           std::string(rest) + ")";
}

std::string file_name(string_view rel) {
    const auto slash = rel.rfind('/');
    return std::string(slash == npos ? rel : rel.substr(slash + 1));
}

bool is_regular_file_in(const DocRefContext& ctx, const Uuid& id, const std::string& rel) {
    for (const auto& r : ctx.roots)
        if (r.id == id) {
            std::error_code ec;
            return std::filesystem::is_regular_file(std::filesystem::path(r.folder) / rel, ec);
        }
    return false;
}

// The end (exclusive) of a fenced code block opening at `i`, or npos.
std::size_t fence_end(string_view s, std::size_t i) {
    std::size_t p = i, spaces = 0;
    while (p < s.size() && s[p] == ' ' && spaces < 4) ++p, ++spaces;
    if (spaces > 3 || p >= s.size() || (s[p] != '`' && s[p] != '~')) return npos;
    const char f = s[p];
    std::size_t run = 0;
    while (p < s.size() && s[p] == f) ++p, ++run;
    if (run < 3) return npos;
    std::size_t line = s.find('\n', p);
    while (line != npos) {
        const std::size_t start = line + 1;
        std::size_t end = s.find('\n', start);
        const std::size_t stop = end == npos ? s.size() : end;
        string_view l = s.substr(start, stop - start);
        while (!l.empty() && l.front() == ' ') l.remove_prefix(1);
        l = trim_end(l);
        if (l.size() >= run && std::all_of(l.begin(), l.end(), [&](char c) { return c == f; }))
            return end == npos ? s.size() : end + 1;
        line = end;
    }
    return s.size();
}

// The end (exclusive) of a Markdown link whose "[" is at `i`, or npos.
std::size_t markdown_link_end(string_view s, std::size_t i) {
    int depth = 0;
    std::size_t p = i;
    for (; p < s.size(); ++p) {
        if (s[p] == '[')
            ++depth;
        else if (s[p] == ']' && --depth == 0)
            break;
    }
    if (p >= s.size() || p + 1 >= s.size() || s[p + 1] != '(') return npos;
    depth = 0;
    for (std::size_t q = p + 1; q < s.size(); ++q) {
        if (s[q] == '(')
            ++depth;
        else if (s[q] == ')' && --depth == 0)
            return q + 1;
    }
    return npos;
}

struct Scanner {
    string_view s;
    const DocRefContext& ctx;
    std::vector<ReferenceNote>& notes;
    std::string out;

    void flatten_or_keep(string_view link, string_view label, string_view address, bool agent) {
        if (trim(label).empty()) {
            out += link;
            return;
        }
        out += label;
        notes.push_back({decode(trim(address)), agent});
    }

    std::string rewrite_markdown_link(string_view link) {
        const std::size_t mid = link.find("](");
        const string_view label = link.substr(1, mid - 1);
        string_view dest = link.substr(mid + 2, link.size() - mid - 3);
        // Leading white space of the destination goes.
        while (!dest.empty()) {
            auto [c, n] = char_at(dest, 0);
            if (!is_space(c)) break;
            dest.remove_prefix(n);
        }
        string_view address, rest;
        if (!dest.empty() && dest[0] == '<') {
            const std::size_t close = dest.rfind('>');
            if (close == 0 || close == npos) {
                address = dest.substr(1);
            } else {
                address = dest.substr(1, close - 1);
                rest = dest.substr(close + 1);
            }
        } else {
            std::size_t p = 0;
            while (p < dest.size()) {
                auto [c, n] = char_at(dest, p);
                if (is_space(c)) break;
                p += n;
            }
            address = dest.substr(0, p);
            rest = dest.substr(p);
        }
        const string_view trimmed = trim(address);
        std::optional<std::string> path;
        if (starts_with(trimmed, "file://")) {
            string_view after = trimmed.substr(7);
            if (after.size() >= 9 && starts_with(after, "localhost")) after.remove_prefix(9);
            path = strip_line_suffix(decode(after));
        } else if (looks_absolute(trimmed)) {
            path = strip_line_suffix(decode(trimmed));
        }
        std::string saved;
        std::swap(saved, out);
        if (!path) {
            if (has_uri_scheme(trimmed) || !is_agent_path(decode(trimmed)))
                out += link;
            else
                flatten_or_keep(link, label, address, true);
        } else if (auto hit = map_path_to_space(ctx, *path)) {
            if (is_agent_path(hit->second))
                flatten_or_keep(link, label, address, true);
            else
                out += portable(label, hit->first, hit->second, rest);
        } else {
            flatten_or_keep(link, label, address, false);
        }
        std::swap(saved, out);
        return saved;
    }

    // A wikilink between `i` and the "]]" at `close`: its replacement, or nothing.
    std::optional<std::string> rewrite_wikilink(std::size_t i, std::size_t close) {
        const string_view inner = s.substr(i + 2, close - i - 2);
        std::size_t bar = npos;
        for (std::size_t p = 0; p < inner.size(); ++p) {
            if (inner[p] == '\\') {
                ++p;
            } else if (inner[p] == '|') {
                bar = p;
                break;
            }
        }
        const std::string target = vault::unescape_link_target(trim(inner.substr(0, bar)));
        if (trim(target).empty()) return std::nullopt;
        const std::string label =
            bar == npos ? std::string(trim(target)) : std::string(trim(inner.substr(bar + 1)));
        auto hit = lookup_wikilink_target(ctx, trim(target));
        if (!hit) return std::nullopt;
        return portable(label, hit->first, hit->second);
    }

    // An angle-bracket path at `i` ("<"): the end after ">" when rewritten.
    std::size_t angle_path(std::size_t i) {
        std::size_t close = i + 1;
        while (close < s.size() && s[close] != '>' && s[close] != '\n') ++close;
        if (close >= s.size() || s[close] != '>') return npos;
        const string_view cand = s.substr(i + 1, close - i - 1);
        if (!looks_absolute(cand)) return npos;
        const std::string path = decode(strip_line_suffix(cand));
        auto hit = map_path_to_space(ctx, path);
        if (!hit) {
            notes.push_back({path, false});
            return npos;
        }
        if (!is_regular_file_in(ctx, hit->first, hit->second)) return npos;
        if (is_agent_path(hit->second)) {
            notes.push_back({path, true});
            return npos;
        }
        out += portable(file_name(hit->second), hit->first, hit->second);
        return close + 1;
    }

    // A bare path starting at `i`: the end of what was rewritten, or npos.
    std::size_t bare_path(std::size_t i) {
        std::size_t line_end = s.find('\n', i);
        if (line_end == npos) line_end = s.size();
        std::vector<std::size_t> ends;
        for (std::size_t p = i; p < line_end;) {
            auto [c, n] = char_at(s, p);
            if (is_space(c) && p > i) ends.push_back(p);
            p += n;
        }
        ends.push_back(line_end);
        std::reverse(ends.begin(), ends.end());
        // Every candidate end costs a scan of the candidate, so a long line of words would be
        // quadratic: only the longest few are tried.
        if (ends.size() > kBarePathCandidates) ends.resize(kBarePathCandidates);
        for (const std::size_t end : ends) {
            string_view cand = s.substr(i, end - i);
            std::size_t keep = cand.size();
            while (keep > 0 && std::string_view(".,:;!?)]}\"'").find(cand[keep - 1]) != npos)
                --keep;
            const string_view path_text = cand.substr(0, keep);
            const string_view punct = cand.substr(keep);
            if (std::count_if(path_text.begin(), path_text.end(),
                              [](char c) { return c == '/' || c == '\\'; }) < 2)
                continue;
            const std::string path = decode(strip_line_suffix(path_text));
            auto hit = map_path_to_space(ctx, path);
            if (!hit || !is_regular_file_in(ctx, hit->first, hit->second)) continue;
            if (is_agent_path(hit->second)) {
                notes.push_back({path, true});
                return npos;
            }
            out += portable(file_name(hit->second), hit->first, hit->second);
            out += punct;
            return end;
        }
        return npos;
    }

    void run() {
        bool line_start = true;
        std::optional<char32_t> prev;
        auto path_may_start = [&] {
            return !prev || is_space(*prev) || *prev == '"' || *prev == '\'' || *prev == '(' ||
                   *prev == '<';
        };
        std::size_t i = 0;
        while (i < s.size()) {
            const char c = s[i];
            if (line_start) {
                if (const std::size_t end = fence_end(s, i); end != npos) {
                    out += s.substr(i, end - i);
                    prev = static_cast<unsigned char>(s[end - 1]);
                    i = end;
                    line_start = true;
                    continue;
                }
            }
            if (c == '!' && i + 1 < s.size() && s[i + 1] == '[') {
                if (const std::size_t end = markdown_link_end(s, i + 1); end != npos) {
                    std::string r = rewrite_markdown_link(s.substr(i + 1, end - i - 1));
                    if (!r.empty() && r[0] == '[') out += '!';
                    out += r;
                    prev = U')';
                    line_start = false;
                    i = end;
                    continue;
                }
            }
            if (c == '`') {
                std::size_t run = 0;
                while (i + run < s.size() && s[i + run] == '`') ++run;
                std::size_t p = i + run, close = npos;
                while ((p = s.find('`', p)) != npos) {
                    std::size_t r = 0;
                    while (p + r < s.size() && s[p + r] == '`') ++r;
                    if (r == run) {
                        close = p + r;
                        break;
                    }
                    p += r;
                }
                const std::size_t end = close == npos ? i + run : close;
                const string_view span = s.substr(i, end - i);
                out += span;
                if (span.find('\n') != npos) line_start = false;
                line_start = false;
                prev = U'`';
                i = end;
                continue;
            }
            if (c == '[' && i + 1 < s.size() && s[i + 1] == '[') {
                if (const std::size_t close = s.find("]]", i + 2); close != npos) {
                    if (auto r = rewrite_wikilink(i, close))
                        out += *r;
                    else
                        out += s.substr(i, close + 2 - i);
                    prev = U']';
                    line_start = false;
                    i = close + 2;
                    continue;
                }
            }
            if (c == '<' && path_may_start()) {
                if (const std::size_t end = angle_path(i); end != npos) {
                    prev = U')';
                    line_start = false;
                    i = end;
                    continue;
                }
            }
            if (c == '[') {
                if (const std::size_t end = markdown_link_end(s, i); end != npos) {
                    out += rewrite_markdown_link(s.substr(i, end - i));
                    prev = U')';
                    line_start = false;
                    i = end;
                    continue;
                }
            }
            if (path_may_start() && (c == '/' || drive_at(s, i))) {
                if (const std::size_t end = bare_path(i); end != npos) {
                    prev = char_at(s, end - 1).first;
                    if ((static_cast<unsigned char>(s[end - 1]) & 0xC0) == 0x80) {
                        std::size_t b = end - 1;
                        while (b > i && (static_cast<unsigned char>(s[b]) & 0xC0) == 0x80) --b;
                        prev = char_at(s, b).first;
                    }
                    line_start = false;
                    i = end;
                    continue;
                }
            }
            auto [cp, n] = char_at(s, i);
            out += s.substr(i, n);
            prev = cp;
            line_start = cp == U'\n';
            i += n;
        }
    }
};

}  // namespace

bool is_agent_path(std::string_view path) {
    for (const auto& part : split(path, '/'))
        if (part == ".agents" || part == ".halvo") return true;
    return path == "AGENTS.md" || ends_with(path, "/AGENTS.md");
}

std::string strip_line_suffix(std::string_view path) {
    auto strip_once = [](std::string_view p) -> std::optional<std::string_view> {
        const auto colon = p.rfind(':');
        if (colon == npos || colon + 1 == p.size() || colon == 1) return std::nullopt;
        for (std::size_t k = colon + 1; k < p.size(); ++k)
            if (p[k] < '0' || p[k] > '9') return std::nullopt;
        return p.substr(0, colon);
    };
    std::string_view p = path;
    if (auto once = strip_once(p)) {
        p = *once;
        if (auto twice = strip_once(p)) p = *twice;
    }
    return std::string(p);
}

namespace {

std::vector<std::string> components(std::string_view path) {
    std::string p = replace_all(std::string(path), "\\", "/");
    if (starts_with(p, "//?/")) p.erase(0, 4);
    std::vector<std::string> out;
    for (auto& part : split(p, '/'))
        if (!part.empty() && part != ".") out.push_back(std::move(part));
    return out;
}

}  // namespace

std::optional<std::pair<Uuid, std::string>> map_path_to_space(const DocRefContext& ctx,
                                                              std::string_view path) {
    const auto parts = components(path);
    for (const auto& root : ctx.roots) {
        const auto base = components(root.folder);
        if (parts.size() <= base.size()) continue;
        // Folder names are compared exactly: on this system two names that differ in letter case
        // are two folders.
        if (!std::equal(base.begin(), base.end(), parts.begin())) continue;
        if (std::any_of(parts.begin() + static_cast<long>(base.size()), parts.end(),
                        [](const std::string& c) { return c == ".."; }))
            continue;
        std::vector<std::string> rest(parts.begin() + static_cast<long>(base.size()), parts.end());
        auto rel = vault::SpacePath::try_parse(join(rest, "/"));
        if (!rel) continue;
        return std::make_pair(root.id, rel->str());
    }
    return std::nullopt;
}

std::optional<std::pair<Uuid, std::string>> lookup_wikilink_target(const DocRefContext& ctx,
                                                                   std::string_view target) {
    for (const auto& group : ctx.docs) {
        const auto found = vault::link_candidates_in_space(target, group.docs);
        if (found.empty()) continue;
        for (const auto& d : group.docs)
            if (d.doc_id == found.front()) return std::make_pair(group.id, d.rel_path);
    }
    return std::nullopt;
}

std::string rewrite_doc_refs(std::string_view text, const DocRefContext& ctx,
                             std::vector<ReferenceNote>& notes) {
    Scanner sc{text, ctx, notes, {}};
    sc.out.reserve(text.size());
    sc.run();
    return std::move(sc.out);
}

}  // namespace halvo::docref
