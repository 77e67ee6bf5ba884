// The small trash of a Space built on its history: the Markdown documents some commit deleted and
// that are not back, each with the commit to restore it from; a file's bytes at a commit; restore.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "core/ids.hpp"
#include "core/record.hpp"
#include "db/pool.hpp"
#include "wiki/doc_services.hpp"

namespace halvo::wiki {

struct DeletedDoc {
    std::string rel_path;
    std::optional<std::string> title, doc_id;
    std::int64_t deleted_at = 0;
    std::string restore_sha;
};
HALVO_RECORD(DeletedDoc, HALVO_F("rel_path", rel_path), HALVO_F("title", title),
             HALVO_F("doc_id", doc_id), HALVO_F("deleted_at", deleted_at),
             HALVO_F("restore_sha", restore_sha))

// `file_content_at_commit`: the file's bytes at the commit (40-digit id); none when the commit has
// no entry at the path. Throws "open the project repo", "invalid sha", libgit2's error, or "path is
// not a file in the commit". The version history reads it through `text::utf8_lossy`.
std::optional<std::string> file_content_at_commit(const std::filesystem::path& space_folder,
                                                  const std::string& rel_path,
                                                  const std::string& sha);

// `deleted_docs_in_history`: newest deleting commit first, each path once (its newest deletion),
// paths back on disk, non-".md" and ".halvo/" paths left out.
std::vector<DeletedDoc> deleted_docs_in_history(const std::filesystem::path& space_folder);

// `list_deleted_docs`: the history's list without the documents whose id is still in the Space's
// pages (moved or renamed, not deleted). The walk runs on the blocking pool.
std::vector<DeletedDoc> list_deleted_docs(const db::Pool& pool, const Uuid& space_id);

// `file_restore`: the file's bytes at `sha` written back at its path (folders made below the Space
// without following a link; a file changed meanwhile is not overwritten), indexed and committed.
void file_restore(const DocServices& svc, const db::Pool& pool, const Uuid& space_id,
                  const std::string& rel_path, const std::string& sha);

}  // namespace halvo::wiki
