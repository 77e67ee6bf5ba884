// The guarded document write: a page saved from what the user edits (its name following its
// title), a raw file saved byte for byte, and the keeping of the version an overwrite replaces.
// The one way a document is written: temporary file and rename, the save base compared under the
// path's lock, creates that never replace, no link followed out of the Space.
#pragma once

#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "core/ids.hpp"
#include "db/pool.hpp"
#include "wiki/doc_records.hpp"
#include "wiki/doc_services.hpp"

namespace halvo::wiki {

// The marker the front end looks for in a save's error text.
inline constexpr const char* kDocChangedOnDisk = "halvo:doc-changed-on-disk";
// Kept copies beyond this many per Space, or older than this many days, are removed.
inline constexpr std::size_t kKeptCopiesPerSpace = 50;
inline constexpr int kKeptCopyDays = 30;

// `WriteGuard`: none (no check), base (the save base the caller edited) or overwrite.
struct WriteGuard {
    enum class Kind { None, Base, Overwrite };
    Kind kind = Kind::None;
    std::string base;

    // Overwrite true wins (a base with it is ignored); else a base; else none.
    static WriteGuard from(std::optional<bool> overwrite, std::optional<std::string> base);
};

// "path must not be empty: " and the input quoted.
[[noreturn]] void fail_empty_path(std::string_view raw);
// The normalised path; the Space root refused with fail_empty_path.
std::string non_root_path(std::string_view raw);

// The bytes of the Space file, read without following a link; nothing when it cannot be read.
std::optional<std::string> read_space_file(const SpaceContext& ctx, const std::string& rel);
// The same as UTF-8 text; throws the file system's error (or "stream did not contain valid
// UTF-8") when it cannot be read.
std::string read_space_text(const SpaceContext& ctx, const std::string& rel);

// `guarded_doc_write`.
DocRecord guarded_doc_write(const DocServices& svc, const db::Pool& pool, const Uuid& space_id,
                            std::string_view raw_path, const std::string& title,
                            const std::string& body, const std::optional<nlohmann::json>& props,
                            const std::optional<nlohmann::json>& prop_data,
                            const WriteGuard& guard);

// `guarded_raw_write`: the digest of the text on disk afterwards.
std::string guarded_raw_write(const DocServices& svc, const db::Pool& pool, const Uuid& space_id,
                              std::string_view raw_path, const std::string& content,
                              const WriteGuard& guard);

// `preserve_replaced_version`: the version on disk is committed by the index, or copied to the
// kept-copy folder when the index keeps it out of the repository. Returns the bytes it kept.
std::string preserve_replaced_version(const DocServices& svc, const db::Pool& pool,
                                      const SpaceContext& ctx, const identity::LocalUser& person,
                                      const std::string& rel);

// The kept-copy folder of a Space: ".git/kaddis-overwritten" of a Space in the workspace folder;
// for a Space with a folder of its own, a folder per Space under the application's data
// directory (never inside the user's folder).
std::filesystem::path kept_copy_folder(const DocServices& svc, const SpaceContext& ctx);

// Replaces the text of an existing page in place when it still holds `expected` (compared under
// the path's lock); throws kDocChangedOnDisk otherwise.
void replace_space_text(const SpaceContext& ctx, const std::string& rel, const std::string& text,
                        const std::optional<std::string>& expected);

}  // namespace halvo::wiki
