// File renames and moves: the roads for links and local-only files, the move commit under the
// Space's repository lock, the rows and the page, then the retargeting of links elsewhere.
#include <sys/stat.h>

#include "core/error.hpp"
#include "core/hash.hpp"
#include "core/log.hpp"
#include "core/text.hpp"
#include "git/git.hpp"
#include "path_moves/moves.hpp"
#include "path_moves/steps.hpp"
#include "platform/fs.hpp"
#include "platform/fs_guarded.hpp"
#include "vault/blob_pointers.hpp"
#include "vault/collections.hpp"
#include "vault/file_rows.hpp"
#include "vault/front_matter.hpp"
#include "vault/index_file.hpp"
#include "vault/link_rewrite.hpp"
#include "vault/page_index.hpp"
#include "vault/path_helpers.hpp"
#include "watcher/indexing.hpp"
#include "watcher/path_gates.hpp"

namespace halvo::path_moves {
namespace fs = std::filesystem;

namespace {

std::optional<std::string> head_blob_pointer_at(const git::Repository& repo,
                                                const std::string& rel_path) {
    git::Tree tree = git::head_tree(repo);
    if (!tree) return std::nullopt;
    git::TreeEntry entry;
    if (git_tree_entry_bypath(entry.out(), tree.get(), rel_path.c_str()) != 0) return std::nullopt;
    if (git_tree_entry_type(entry.get()) != GIT_OBJECT_BLOB) return std::nullopt;
    git::Blob blob;
    if (git_blob_lookup(blob.out(), repo.get(), git_tree_entry_id(entry.get())) != 0)
        return std::nullopt;
    const auto size = git_blob_rawsize(blob.get());
    if (size > static_cast<git_object_size_t>(vault::kBlobPointerMaxBytes)) return std::nullopt;
    std::string bytes(static_cast<const char*>(git_blob_rawcontent(blob.get())),
                      static_cast<std::size_t>(size));
    if (!vault::read_blob_pointer(bytes)) return std::nullopt;
    return bytes;
}

std::string name_of(const identity::LocalUser& who) {
    return who.name.value_or("");
}
std::string email_of(const identity::LocalUser& who) {
    return who.email.value_or("");
}

// The file's metadata, links followed; none when it cannot be read.
std::optional<struct stat> stat_of(const fs::path& p) {
    struct stat st {};
    if (::stat(p.c_str(), &st) != 0) return std::nullopt;
    return st;
}

// `index_page` or `index_member_page` by the path's kind.
void index_document(const MoveContext& ctx, const fs::path& folder, const std::string& rel_path,
                    const std::string& text, const Uuid& file_id, bool pages_too) {
    const auto kind = vault::classify_path(folder, rel_path);
    if (kind.kind == vault::PathKind::Kind::MemberPage)
        vault::index_member_page(ctx.pool, kind.folder, rel_path, text, ctx.space.id, file_id);
    else if (pages_too || kind.kind == vault::PathKind::Kind::Page)
        vault::index_page(ctx.pool, file_id, ctx.space.id, rel_path, text);
}

}  // namespace

fs::path folder_of(const MoveContext& ctx) {
    return spaces::space_folder(ctx.workspace, ctx.space);
}

git::Repository open_space_repo(const fs::path& folder) {
    return with_context("open the project repo", [&] { return git::open_exact(folder); });
}

void notify_local_change(const MoveContext& ctx) {
    if (ctx.sync) ctx.sync->touch_space_sync(ctx.space.id);
}

bool forget_move_onto_symlink(const MoveContext& ctx, const fs::path& folder,
                              const std::string& old_path, const std::string& new_path,
                              bool folder_move) {
    struct stat st {};
    if (::lstat((folder / new_path).c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return false;
    if (folder_move)
        vault::forget_rows_under(ctx.pool, ctx.space.id, old_path);
    else
        vault::forget_file_row(ctx.pool, ctx.space.id, old_path);
    vault::record_skipped_link(folder, old_path);
    vault::record_skipped_link(folder, new_path);
    notify_local_change(ctx);
    return true;
}

void index_move_out_of_symlink(const MoveContext& ctx, const std::string& old_path,
                               const std::string& new_path) {
    vault::forget_file_row(ctx.pool, ctx.space.id, old_path);
    watcher::IndexContext ictx{ctx.pool, ctx.sync, nullptr};
    watcher::index_written_path(ictx, ctx.workspace, ctx.space.slug + "/" + new_path, ctx.identity);
}

std::string commit_file_move(const fs::path& folder, const std::string& old_path,
                             const std::string& new_path, const identity::LocalUser& who) {
    auto repo = open_space_repo(folder);
    const auto pointer = head_blob_pointer_at(repo, old_path);
    auto index = git::index_for_staging(repo);
    git::remove_path(index, old_path);
    if (pointer)
        git::add_from_buffer(index, git::index_entry_for_path(new_path), *pointer);
    else
        git::add_path(index, new_path);
    git::write_index(index);
    return git::commit_index(repo, "halvo: move " + old_path + " -> " + new_path, name_of(who),
                             email_of(who))
        .id;
}

std::string commit_file_update(const fs::path& folder, const std::string& rel_path,
                               const identity::LocalUser& who) {
    auto repo = open_space_repo(folder);
    auto index = git::index_for_staging(repo);
    git::add_path(index, rel_path);
    git::write_index(index);
    return git::commit_index(repo, "halvo: update " + rel_path, name_of(who), email_of(who)).id;
}

namespace {

// The local-only road of a rename: the row moves with its reason, no commit.
void rename_local_only(const MoveContext& ctx, const fs::path& folder, const std::string& old_path,
                       const std::string& new_path) {
    const auto st = stat_of(folder / new_path);
    if (!st) throw Error("read " + (folder / new_path).string());
    const auto size = static_cast<std::uint64_t>(st->st_size);
    const std::string reason(vault::local_only_reason(new_path, size).value_or("oversize"));
    vault::upsert_local_only_file(ctx.pool, ctx.space.id, new_path,
                                  vault::local_stamp(size, st->st_mtim.tv_sec), reason);
    vault::forget_file_row(ctx.pool, ctx.space.id, old_path);
    if (reason == "agent-data") {
        const auto now = std::chrono::system_clock::now();
        vault::queue_agent_data_delete(ctx.pool, ctx.space.id, old_path, now);
        const auto mtime = std::chrono::system_clock::time_point(
            std::chrono::duration_cast<std::chrono::system_clock::duration>(
                std::chrono::seconds(st->st_mtim.tv_sec) +
                std::chrono::nanoseconds(st->st_mtim.tv_nsec)));
        vault::queue_agent_data_write(ctx.pool, ctx.space.id, new_path, std::max(mtime, now));
    }
}

// The local-only road of a move: the row and the agent-data queue in one transaction.
void move_local_only(const MoveContext& ctx, const fs::path& folder, const std::string& old_path,
                     const std::string& new_path) {
    const bool was_agent_data = vault::is_agent_data_file(ctx.pool, ctx.space.id, old_path);
    std::optional<std::string> reason;
    const auto st = stat_of(folder / new_path);
    if (st)
        if (auto r = vault::local_only_reason(new_path, static_cast<std::uint64_t>(st->st_size)))
            reason = std::string(*r);
    ctx.pool.transaction([&](db::Transaction& c) {
        c.execute(
            "update files set rel_path = $3, local_only_reason = coalesce($4, local_only_reason), "
            "updated_at = now() where project_id = $1 and rel_path = $2",
            {ctx.space.id, old_path, new_path, reason});
        const auto now = std::chrono::system_clock::now();
        const char* queue =
            "insert into agent_data_pending (project_id, rel_path, written_at, deleted) values "
            "($1, $2, $3, $4) on conflict (project_id, rel_path) do update set written_at = "
            "excluded.written_at, deleted = excluded.deleted, attempts = 0, next_attempt_at = null";
        if (was_agent_data) c.execute(queue, {ctx.space.id, old_path, now, true});
        if (reason == std::optional<std::string>("agent-data")) {
            auto at = now;
            if (auto again = stat_of(folder / new_path))
                at = std::max(at,
                              std::chrono::system_clock::time_point(
                                  std::chrono::duration_cast<std::chrono::system_clock::duration>(
                                      std::chrono::seconds(again->st_mtim.tv_sec) +
                                      std::chrono::nanoseconds(again->st_mtim.tv_nsec))));
            c.execute(queue, {ctx.space.id, new_path, at, false});
        }
    });
}

}  // namespace

void index_file_rename(const MoveContext& ctx, const std::string& old_path,
                       const std::string& new_path) {
    const fs::path folder = folder_of(ctx);
    if (watcher::rel_link_on_the_way(folder, new_path)) {
        if (forget_move_onto_symlink(ctx, folder, old_path, new_path, false)) return;
        // A folder above the new path is a link: the file left this Space.
        forget_deleted_path(ctx, old_path);
        return;
    }
    if (vault::crosses_symlink(folder, old_path)) {
        index_move_out_of_symlink(ctx, old_path, new_path);
        return;
    }
    vault::follow_conflict_rename(ctx.pool, ctx.space.id, old_path, new_path);
    const auto row = vault::get_indexed_file(ctx.pool, ctx.space.id, old_path);
    if (row && row->local_only) {
        rename_local_only(ctx, folder, old_path, new_path);
        return;
    }
    std::optional<std::pair<std::string, std::string>> retarget;  // id, title
    {
        git::RepoGuard guard(ctx.space.id);
        auto repo = open_space_repo(folder);
        const bool pointer = head_blob_pointer_at(repo, old_path).has_value();
        repo = git::Repository();
        const std::string commit = commit_file_move(folder, old_path, new_path, ctx.identity);
        if (pointer) {
            vault::rename_file_row(ctx.pool, old_path, new_path, commit, ctx.space.id);
            return;
        }
        const auto bytes = platform::read_file(folder / new_path);
        if (!bytes) throw Error("read " + (folder / new_path).string());
        const Uuid file_id = vault::upsert_file_row(ctx.pool, ctx.space.id, new_path,
                                                    hash::sha256_hex(*bytes), commit);
        if (!text::ends_with(new_path, ".md")) {
            vault::forget_file_row(ctx.pool, ctx.space.id, old_path);
            return;
        }
        const std::string text = text::utf8_lossy(*bytes);
        index_document(ctx, folder, new_path, text, file_id, true);
        // A rename that changed only the letter case met the old row by its key above.
        if (path_key_differs(old_path, new_path))
            vault::forget_file_row(ctx.pool, ctx.space.id, old_path);
        const auto fm = vault::parse_front_matter(text);
        if (!fm || !fm->id || !fm->title) return;
        retarget.emplace(*fm->id, *fm->title);
    }
    retarget_links_to_title(ctx, folder, retarget->first, retarget->second);
}

void apply_file_move(const MoveContext& ctx, const std::string& old_path,
                     const std::string& new_path) {
    const fs::path folder = folder_of(ctx);
    if (watcher::rel_link_on_the_way(folder, new_path)) {
        if (forget_move_onto_symlink(ctx, folder, old_path, new_path, false)) return;
        forget_deleted_path(ctx, old_path);
        return;
    }
    if (vault::crosses_symlink(folder, old_path)) {
        index_move_out_of_symlink(ctx, old_path, new_path);
        return;
    }
    const auto row = vault::get_indexed_file(ctx.pool, ctx.space.id, old_path);
    if (row && row->local_only) {
        move_local_only(ctx, folder, old_path, new_path);
        return;
    }
    std::string doc_id;
    {
        git::RepoGuard guard(ctx.space.id);
        const std::string commit = commit_file_move(folder, old_path, new_path, ctx.identity);
        vault::rename_file_row(ctx.pool, old_path, new_path, commit, ctx.space.id);
        if (!text::ends_with(new_path, ".md")) return;
        const auto bytes = platform::read_file(folder / new_path);
        if (!bytes || !text::is_valid_utf8(*bytes)) return;
        if (auto file_id = vault::file_id_of(ctx.pool, ctx.space.id, new_path))
            index_document(ctx, folder, new_path, *bytes, *file_id, false);
        const auto fm = vault::parse_front_matter(*bytes);
        if (!fm || !fm->id) return;
        doc_id = *fm->id;
    }
    retarget_links_on_move(ctx, folder, doc_id, old_path, new_path);
}

void retarget_links_to_title(const MoveContext& ctx, const fs::path& space_folder,
                             const std::string& doc_id, const std::string& title) {
    const auto rows =
        vault::links_to_moved_doc(ctx.pool, ctx.space.id, doc_id, "l.raw_target <> $3", title);
    for (const auto& row : rows) {
        try {
            rewrite_links_in_doc(ctx, row, space_folder, title);
        } catch (const std::exception& e) {
            log::get("halvo_lib::watcher")
                ->warn("retarget: could not rewrite [[{}]] in {}/{} ({})", row.raw_target,
                       row.project_id.hyphenated(), row.rel_path, display_chain(e));
        }
    }
}

void retarget_links_on_move(const MoveContext& ctx, const fs::path& space_folder,
                            const std::string& doc_id, const std::string& old_path,
                            const std::string& new_path) {
    std::string target = new_path;
    while (text::ends_with(target, ".md")) target.resize(target.size() - 3);
    const auto rows =
        vault::links_to_moved_doc(ctx.pool, ctx.space.id, doc_id, "l.raw_target like $3", "%/%");
    for (const auto& row : rows) {
        if (!vault::target_matches_path(old_path, row.raw_target) || row.raw_target == target)
            continue;
        try {
            rewrite_links_in_doc(ctx, row, space_folder, target);
        } catch (const std::exception& e) {
            log::get("halvo_lib::watcher")
                ->warn("retarget on move: could not rewrite [[{}]] in {}/{} ({})", row.raw_target,
                       row.project_id.hyphenated(), row.rel_path, display_chain(e));
        }
    }
}

void rewrite_links_in_doc(const MoveContext& ctx, const vault::LinkToMovedDoc& row,
                          const fs::path& space_folder, const std::string& new_target) {
    const fs::path folder = row.project_id == ctx.space.id
                                ? space_folder
                                : spaces::project_with_folder(ctx.pool, row.project_id).folder;
    if (watcher::rel_link_on_the_way(folder, row.rel_path)) return;
    const auto before = platform::read_file(folder / row.rel_path);
    if (!before || !text::is_valid_utf8(*before)) return;
    if (vault::rewrite_wikilinks(*before, row.raw_target, new_target) == *before) return;
    git::RepoGuard guard(row.project_id);
    if (watcher::rel_link_on_the_way(folder, row.rel_path)) return;
    // Read again under the lock and land the rewrite only while the file still holds what it was
    // made from (compared under the path's write lock): an edit saved meanwhile is never lost,
    // the rewrite is made again from it.
    std::string after;
    for (int attempt = 0;; ++attempt) {
        const auto current = platform::read_file_beneath(folder, row.rel_path);
        if (!current || !text::is_valid_utf8(*current)) return;
        after = vault::rewrite_wikilinks(*current, row.raw_target, new_target);
        if (after == *current) return;
        platform::GuardedWrite guard_write;
        guard_write.expect = *current;
        if (platform::write_file_beneath(folder, row.rel_path, after, guard_write) ==
            platform::GuardedWriteResult::Written)
            break;
        if (attempt == 2)
            throw Error(row.rel_path + " kept changing while its links were rewritten");
    }
    const std::string commit = commit_file_update(folder, row.rel_path, ctx.identity);
    const Uuid file_id = vault::upsert_file_row(ctx.pool, row.project_id, row.rel_path,
                                                hash::sha256_hex(after), commit);
    // Through the path's kind, so that a collection record keeps its collection.
    const auto kind = vault::classify_path(folder, row.rel_path);
    if (kind.kind == vault::PathKind::Kind::MemberPage)
        vault::index_member_page(ctx.pool, kind.folder, row.rel_path, after, row.project_id,
                                 file_id);
    else
        vault::index_page(ctx.pool, file_id, row.project_id, row.rel_path, after);
}

}  // namespace halvo::path_moves
