// The rewrite of links to one target with an RE2 pattern built from the target's literal text.
#include "vault/link_rewrite.hpp"

#include <re2/re2.h>

#include "core/error.hpp"
#include "core/text.hpp"

namespace halvo::vault {

std::string escape_link_target(std::string_view target) {
    std::string out;
    out.reserve(target.size());
    for (char c : target) {
        if (c == '\\' || c == '|') out += '\\';
        out += c;
    }
    return out;
}

std::string rewrite_wikilinks(std::string_view text, std::string_view old_target,
                              std::string_view new_target) {
    const std::string pattern =
        "\\[\\[" + RE2::QuoteMeta(escape_link_target(old_target)) + "(\\|[^\\]]*)?\\]\\]";
    RE2::Options options;
    options.set_encoding(RE2::Options::EncodingLatin1);  // bytes, as the extraction reads them
    options.set_log_errors(false);
    const RE2 re(pattern, options);
    if (!re.ok()) throw Error("wikilink rewrite regex");
    // "\1" in RE2's rewrite text; backslashes of the new target are doubled to stay literal.
    std::string replacement = "[[";
    for (char c : escape_link_target(new_target)) {
        if (c == '\\') replacement += '\\';
        replacement += c;
    }
    replacement += "\\1]]";

    std::string out;
    out.reserve(text.size());
    bool fenced = false;
    std::size_t start = 0;
    bool first = true;
    while (start < text.size()) {
        const auto nl = text.find('\n', start);
        std::string_view line =
            text.substr(start, nl == std::string_view::npos ? std::string_view::npos : nl - start);
        start = nl == std::string_view::npos ? text.size() : nl + 1;
        if (nl != std::string_view::npos && !line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        if (!first) out += '\n';
        first = false;
        if (text::starts_with(text::trim_start(line), "```")) {
            fenced = !fenced;
            out += line;
            continue;
        }
        if (fenced || line.find("[[") == std::string_view::npos) {
            out += line;
            continue;
        }
        std::string rewritten(line);
        RE2::GlobalReplace(&rewritten, re, replacement);
        out += rewritten;
    }
    if (!text.empty() && text.back() == '\n') out += '\n';
    return out;
}

bool target_matches_path(std::string_view rel_path, std::string_view target) {
    if (target.find('/') == std::string_view::npos) return false;
    std::string path(rel_path);
    while (text::ends_with(path, ".md")) path.resize(path.size() - 3);
    return text::ends_with(text::to_lower(path), text::to_lower(target));
}

}  // namespace halvo::vault
