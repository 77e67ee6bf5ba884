// index_file: hash, file row, mtime, then the handler of the path's kind; and the attach step
// that makes waiting records members of a newly indexed collection.
#include "vault/index_file.hpp"

#include <sys/stat.h>

#include "core/hash.hpp"
#include "core/text.hpp"
#include "platform/fs.hpp"
#include "vault/collections.hpp"
#include "vault/page_index.hpp"
#include "vault/path_helpers.hpp"

namespace halvo::vault {
namespace fs = std::filesystem;

namespace {

std::optional<Timestamp> disk_mtime(const fs::path& p) {
    struct stat st {};
    if (::stat(p.c_str(), &st) != 0) return std::nullopt;
    return Timestamp(std::chrono::seconds(st.st_mtim.tv_sec) +
                     std::chrono::nanoseconds(st.st_mtim.tv_nsec));
}

fs::path absolute_of(const fs::path& folder, const std::string& rel_path) {
    return folder / fs::path(rel_path);
}

}  // namespace

IndexedFile index_file(const db::Pool& pool, const Uuid& project_id, const fs::path& space_folder,
                       const std::string& rel_path, std::string_view bytes,
                       const std::optional<std::string>& commit) {
    const std::string hash = hash::sha256_hex(bytes);
    const Uuid file_id = upsert_file_row(pool, project_id, rel_path, hash, commit);
    const fs::path absolute = absolute_of(space_folder, rel_path);
    try {
        set_file_mtime(pool, project_id, rel_path, absolute);
    } catch (const std::exception&) {
        // The row keeps the time it had; the next indexing stamps it.
    }
    const std::string text = text::utf8_lossy(bytes);
    const PathKind kind = classify_path(space_folder, rel_path);
    switch (kind.kind) {
        case PathKind::Kind::CollectionFile:
            upsert_collection_row(pool, project_id, kind.folder, text);
            attach_collection_members(pool, project_id, space_folder, kind.folder);
            break;
        case PathKind::Kind::MemberPage:
            index_member_page(pool, kind.folder, rel_path, text, project_id, file_id);
            break;
        case PathKind::Kind::ViewFile:
            upsert_view_row(pool, project_id, kind.folder, rel_path, text);
            break;
        case PathKind::Kind::Page:
            index_page(pool, file_id, project_id, rel_path, text);
            break;
        case PathKind::Kind::Other:
            break;
    }
    IndexedFile out;
    out.project_id = project_id;
    out.rel_path = rel_path;
    out.content_hash = hash;
    out.last_commit = commit;
    out.mtime = disk_mtime(absolute);
    return out;
}

void attach_collection_members(const db::Pool& pool, const Uuid& project_id,
                               const fs::path& space_folder, const std::string& folder) {
    // "folder/%" with the folder escaped, made "folder/records/%".
    std::string like = "records/%";
    if (!folder.empty()) {
        like = escape_like_pattern(folder);
        like.insert(like.size() - 1, "records/");
    }
    for (const auto& row : pool.query(
             "select file_id, rel_path from pages where project_id = $1 and collection_id is null "
             "and rel_path like $2 escape '\\'",
             {project_id, like})) {
        const std::string rel_path = row.text("rel_path");
        const PathKind kind = classify_path(space_folder, rel_path);
        if (kind.kind != PathKind::Kind::MemberPage || kind.folder != folder) continue;
        auto bytes = platform::read_file(absolute_of(space_folder, rel_path));
        if (!bytes || !text::is_valid_utf8(*bytes)) continue;
        index_member_page(pool, folder, rel_path, *bytes, project_id, row.uuid("file_id"));
    }
}

}  // namespace halvo::vault
