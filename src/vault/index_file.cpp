// index_file: hash, file row, mtime, then the handler of the path's kind; and the attach step
// that makes waiting records members of a newly indexed collection.
#include "vault/index_file.hpp"

#include <sys/stat.h>

#include <map>
#include <set>

#include "core/hash.hpp"
#include "core/text.hpp"
#include "db/array_param.hpp"
#include "platform/fs.hpp"
#include "vault/collections.hpp"
#include "vault/page_index.hpp"
#include "vault/path_helpers.hpp"
#include "vault/space_path.hpp"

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
    return index_files(pool, project_id, space_folder, {{rel_path, bytes, std::nullopt}}, commit)
        .front();
}

namespace {

std::string quoted_array(const std::vector<std::string>& items) {
    return db::array_literal(items);
}

// The `files` rows of the list in one statement; the row ids by rel_path.
std::map<std::string, Uuid> upsert_file_rows(const db::Pool& pool, const Uuid& project_id,
                                             const std::vector<std::string>& paths,
                                             const std::vector<std::string>& hashes,
                                             const std::optional<std::string>& commit,
                                             const std::vector<std::optional<Timestamp>>& mtimes) {
    std::vector<std::string> micros;
    for (const auto& t : mtimes)
        micros.push_back(t ? std::to_string(std::chrono::duration_cast<std::chrono::microseconds>(
                                                t->time_since_epoch())
                                                .count())
                           : std::string());
    std::map<std::string, Uuid> ids;
    for (const auto& row : pool.query(
             "insert into files (project_id, rel_path, content_hash, last_commit, mtime) select "
             "$1, u.p, u.h, $4, case when u.m = '' then null else 'epoch'::timestamptz + "
             "u.m::bigint * interval '1 microsecond' end from unnest($2::text[], $3::text[], "
             "$5::text[]) as u(p, h, m) on conflict (project_id, rel_path_key) do update set "
             "rel_path = excluded.rel_path, content_hash = excluded.content_hash, last_commit = "
             "excluded.last_commit, local_only = false, local_only_reason = null, blob_sha256 = "
             "null, blob_uploaded = false, mtime = coalesce(excluded.mtime, files.mtime), "
             "updated_at = now() returning id, rel_path",
             {project_id, quoted_array(paths), quoted_array(hashes), commit, quoted_array(micros)}))
        ids.emplace(row.text("rel_path"), row.uuid("id"));
    return ids;
}

}  // namespace

std::vector<IndexedFile> index_files(const db::Pool& pool, const Uuid& project_id,
                                     const fs::path& space_folder,
                                     const std::vector<FileToIndex>& files,
                                     const std::optional<std::string>& commit) {
    return index_files(pool, project_id, space_folder, files, commit, PageLinks::now);
}

std::vector<IndexedFile> index_files(const db::Pool& pool, const Uuid& project_id,
                                     const fs::path& space_folder,
                                     const std::vector<FileToIndex>& files,
                                     const std::optional<std::string>& commit, PageLinks links) {
    std::vector<IndexedFile> out;
    if (files.empty()) return out;
    // Paths that share a key take one row in turns, in list order: one at a time keeps that.
    std::set<std::string> keys;
    bool distinct = true;
    for (const auto& f : files) distinct = distinct && keys.insert(path_key(f.rel_path)).second;
    if (!distinct && files.size() > 1) {
        for (const auto& f : files) {
            auto one = index_files(pool, project_id, space_folder, {f}, commit, links);
            out.push_back(std::move(one.front()));
        }
        return out;
    }
    std::vector<std::string> paths, hashes;
    std::vector<std::optional<Timestamp>> mtimes;
    for (const auto& f : files) {
        paths.push_back(f.rel_path);
        hashes.push_back(hash::sha256_hex(f.bytes));
        mtimes.push_back(f.mtime ? f.mtime : disk_mtime(absolute_of(space_folder, f.rel_path)));
    }
    const auto ids = upsert_file_rows(pool, project_id, paths, hashes, commit, mtimes);

    // The rows of each kind: collections, members and views one by one in list order (a member
    // needs its collection's row), plain pages together.
    std::vector<std::string> texts(files.size());
    std::vector<PageInput> pages;
    for (std::size_t i = 0; i < files.size(); ++i) {
        const std::string& rel_path = files[i].rel_path;
        const Uuid file_id = ids.at(rel_path);
        texts[i] = text::utf8_lossy(files[i].bytes);
        const PathKind kind = classify_path(space_folder, rel_path);
        switch (kind.kind) {
            case PathKind::Kind::CollectionFile:
                upsert_collection_row(pool, project_id, kind.folder, texts[i]);
                attach_collection_members(pool, project_id, space_folder, kind.folder);
                break;
            case PathKind::Kind::MemberPage:
                index_member_page(pool, kind.folder, rel_path, texts[i], project_id, file_id);
                break;
            case PathKind::Kind::ViewFile:
                upsert_view_row(pool, project_id, kind.folder, rel_path, texts[i]);
                break;
            case PathKind::Kind::Page:
                pages.push_back({file_id, rel_path, texts[i]});
                break;
            case PathKind::Kind::Other:
                break;
        }
    }
    index_pages(pool, project_id, pages, links);
    for (std::size_t i = 0; i < files.size(); ++i) {
        IndexedFile f;
        f.project_id = project_id;
        f.rel_path = files[i].rel_path;
        f.content_hash = hashes[i];
        f.last_commit = commit;
        // As the row holds it (microseconds), so that a read of the row gives the same.
        if (auto t = files[i].mtime ? files[i].mtime
                                    : disk_mtime(absolute_of(space_folder, files[i].rel_path)))
            f.mtime = std::chrono::time_point_cast<std::chrono::nanoseconds>(
                std::chrono::floor<std::chrono::microseconds>(*t));
        out.push_back(std::move(f));
    }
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
