// Link text rewriting for path changes: the escaped form of a target, the rewrite of every link to
// one target in a document's text (fenced lines left alone), and the path test of a written target.
#pragma once

#include <string>
#include <string_view>

namespace halvo::vault {

// A backslash before each backslash and each bar; unescape_link_target undoes it.
std::string escape_link_target(std::string_view target);

// Every "[[old]]" and "[[old|label]]" outside "```" fences made "[[new]]" / "[[new|label]]"; the
// targets are given unescaped. Lines are joined with line feeds (a CRLF pair comes back as a line
// feed) and a final line feed is kept. (Also known as `wikilink_rewrite_regex`.)
std::string rewrite_wikilinks(std::string_view text, std::string_view old_target,
                              std::string_view new_target);

// The target holds a "/" and, lower-cased, ends the lower-cased path without its ".md" endings.
// (Also known as `retarget_matches`.)
bool target_matches_path(std::string_view rel_path, std::string_view target);

}  // namespace halvo::vault
