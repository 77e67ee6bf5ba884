// Identity stamping of new pages and skill files: a page without an id gets a ULID derived from its
// path and text (and a title from its file name when it has none); a skill file becomes a document.
#pragma once

#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "core/locks.hpp"

namespace halvo::watcher {

// `split_front_matter`: after an optional byte-order mark, a block opened by a first line "---"
// and closed by a later line "---" (either line ending). Offsets into the text.
struct FrontMatterSplit {
    std::size_t block_begin = 0;  // the first byte after the opening line
    std::size_t block_end = 0;    // the first byte of the closing line
    std::size_t body_begin = 0;   // the first byte after the closing line
};
std::optional<FrontMatterSplit> split_front_matter(std::string_view text);

// `classify_space_file`'s page answer: a ".md" path outside ".halvo"/".agents", not AGENTS.md, not
// in a Python environment, and not a record or a view of a collection. (The index's
// vault_path_kind Page; one rule.)
bool is_page_path(const std::filesystem::path& space, std::string_view rel);

// `stamp_page_identity`: the page text with "id" (and "title" when missing or blank) written at the
// top of its front matter, or none when the page needs nothing or its front matter is unreadable.
// A key already present with a blank value has its line replaced, never duplicated.
std::optional<std::string> stamp_page_identity(std::string_view rel, std::string_view text);

// `stamp_skill_file`: a "SKILL.md" outside the agents' folders without an id becomes a document of
// type "skill" (fresh time-based ULID, title from its name); none otherwise.
std::optional<std::string> stamp_skill_file(std::string_view rel, std::string_view text);

// `stamp_new_file`: the skill stamp, else the page stamp for a page whose bytes are UTF-8.
std::optional<std::string> stamp_new_file(const std::filesystem::path& space, std::string_view rel,
                                          std::string_view bytes);

// The page id of a path and text: the ULID text of the first 16 bytes of
// SHA-256(path bytes, one zero byte, text bytes).
std::string page_id_for(std::string_view rel, std::string_view text);

// `compose_document_text` (the document store's render_doc; one writer): a page of the fixed keys,
// the props list, the other keys sorted, then the body without its trailing line feeds.
struct DocumentParts {
    std::string id, type, title;
    std::string created, updated;
    std::string props_json = "[]";      // a JSON value
    std::string prop_data_json = "{}";  // a JSON object
    std::string body;
};
std::string compose_document_text(const DocumentParts& parts);

// `stamp_lock`: serialises the re-read, stamp and write of files being stamped (process-wide).
TicketLock& stamp_lock();

}  // namespace halvo::watcher
