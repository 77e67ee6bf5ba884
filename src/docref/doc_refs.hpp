// Document references in agent text (wikilinks, Markdown links, angle-bracket and bare local
// paths) rewritten into portable "doc:" links to files of the Spaces this machine holds.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/ids.hpp"
#include "db/pool.hpp"
#include "vault/wikilinks.hpp"

namespace halvo::docref {

struct SpaceRoot {
    Uuid id;
    std::string folder;  // absolute
};
struct SpaceDocs {
    Uuid id;
    std::vector<vault::LinkTarget> docs;  // in row order
};
struct DocRefContext {
    std::vector<SpaceRoot> roots;  // deeper folders first, then by id
    std::vector<SpaceDocs> docs;   // the preferred Space first, then by id
};

// A reference left as plain text: outside every Space, or a file of an agent folder.
struct ReferenceNote {
    std::string target;
    bool agent_file = false;
    bool operator==(const ReferenceNote&) const = default;
};

struct Resolved {
    std::string text;
    std::vector<ReferenceNote> notes;
};

// Loads the Spaces (and their pages when the text holds "[[") and rewrites the text. Never fails:
// when the index cannot be read the text comes back unchanged, with no notes.
Resolved resolve_doc_refs(const db::Pool& pool, std::string_view text,
                          const std::optional<Uuid>& preferred);

std::string rewrite_doc_refs(std::string_view text, const DocRefContext& ctx,
                             std::vector<ReferenceNote>& notes);

// Whether a component is ".agents" or ".halvo", or the path is (or ends in "/") "AGENTS.md".
bool is_agent_path(std::string_view path);
// The line (and column) number after a path removed: "a.md:12:3" gives "a.md".
std::string strip_line_suffix(std::string_view path);
// The Space and Space-relative path of an absolute path, the first root that holds it.
std::optional<std::pair<Uuid, std::string>> map_path_to_space(const DocRefContext& ctx,
                                                              std::string_view path);
std::optional<std::pair<Uuid, std::string>> lookup_wikilink_target(const DocRefContext& ctx,
                                                                   std::string_view target);

// Bare paths are tried at most at this many ends per start (the longest ones first).
inline constexpr std::size_t kBarePathCandidates = 16;

}  // namespace halvo::docref
