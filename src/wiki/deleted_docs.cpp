// The history walk behind the trash (first-parent tree diffs, newest commit first) and the restore
// of one file from a commit through the guarded Space write.
#include "wiki/deleted_docs.hpp"

#include <git2.h>
#include <sys/stat.h>

#include <set>

#include "core/error.hpp"
#include "core/runtime.hpp"
#include "core/text.hpp"
#include "git/error.hpp"
#include "git/handles.hpp"
#include "git/repository.hpp"
#include "platform/fs_guarded.hpp"
#include "vault/front_matter.hpp"
#include "vault/space_path.hpp"
#include "watcher/space_write.hpp"
#include "wiki/space_context.hpp"

namespace halvo::wiki {
namespace fs = std::filesystem;

namespace {

git::Repository open_repo(const fs::path& folder) {
    return with_context("open the project repo", [&] { return git::open_exact(folder); });
}

std::optional<std::string> content_at(git_repository* repo, const std::string& rel_path,
                                      const std::string& sha) {
    git_oid oid;
    if (sha.size() != 40)
        throw Error("unable to parse OID - invalid length").context("invalid sha");
    if (int rc = git_oid_fromstrn(&oid, sha.data(), sha.size()); rc < 0)
        throw git::make_error(rc).context("invalid sha");
    git::Commit commit;
    git::check(git_commit_lookup(commit.out(), repo, &oid));
    git::Tree tree;
    git::check(git_commit_tree(tree.out(), commit.get()));
    git::TreeEntry entry;
    if (git_tree_entry_bypath(entry.out(), tree.get(), rel_path.c_str()) < 0) return std::nullopt;
    git::Object object;
    git::check(git_tree_entry_to_object(object.out(), repo, entry.get()));
    if (git_object_type(object.get()) != GIT_OBJECT_BLOB)
        throw Error("path is not a file in the commit");
    auto* blob = reinterpret_cast<git_blob*>(object.get());
    return std::string(static_cast<const char*>(git_blob_rawcontent(blob)),
                       static_cast<std::size_t>(git_blob_rawsize(blob)));
}

bool exists_following_links(const fs::path& p) {
    struct stat st {};
    return ::stat(p.c_str(), &st) == 0;
}

}  // namespace

std::optional<std::string> file_content_at_commit(const fs::path& space_folder,
                                                  const std::string& rel_path,
                                                  const std::string& sha) {
    auto repo = open_repo(space_folder);
    return content_at(repo.get(), rel_path, sha);
}

std::vector<DeletedDoc> deleted_docs_in_history(const fs::path& space_folder) {
    auto repo = open_repo(space_folder);
    git::Revwalk walk;
    git::check(git_revwalk_new(walk.out(), repo.get()));
    git::check(git_revwalk_sorting(walk.get(), GIT_SORT_TIME));
    if (git_revwalk_push_head(walk.get()) < 0) return {};

    std::vector<DeletedDoc> out;
    std::set<std::string> seen;
    git_oid oid;
    for (;;) {
        int rc = git_revwalk_next(&oid, walk.get());
        if (rc == GIT_ITEROVER) break;
        git::check(rc);
        git::Commit commit;
        git::check(git_commit_lookup(commit.out(), repo.get(), &oid));
        git::Commit parent;
        if (git_commit_parent(parent.out(), commit.get(), 0) < 0) continue;
        git::Tree old_tree, new_tree;
        git::check(git_commit_tree(old_tree.out(), parent.get()));
        git::check(git_commit_tree(new_tree.out(), commit.get()));
        git::Diff diff;
        git::check(
            git_diff_tree_to_tree(diff.out(), repo.get(), old_tree.get(), new_tree.get(), nullptr));
        const auto restore_sha = git::oid_hex(*git_commit_id(parent.get()));
        const std::size_t n = git_diff_num_deltas(diff.get());
        for (std::size_t i = 0; i < n; ++i) {
            const git_diff_delta* d = git_diff_get_delta(diff.get(), i);
            if (d->status != GIT_DELTA_DELETED || !d->old_file.path) continue;
            std::string path = d->old_file.path;
            if (!text::is_valid_utf8(path) || !text::ends_with(path, ".md") ||
                text::starts_with(path, ".halvo/"))
                continue;
            // Only the newest deletion of a path counts, also when the path is back on disk.
            if (!seen.insert(path).second) continue;
            if (exists_following_links(space_folder / path)) continue;
            auto bytes = content_at(repo.get(), path, restore_sha);
            DeletedDoc doc;
            doc.rel_path = path;
            if (auto fm = vault::parse_front_matter(text::utf8_lossy(bytes.value_or("")))) {
                doc.title = fm->title;
                doc.doc_id = fm->id;
            }
            doc.deleted_at = static_cast<std::int64_t>(git_commit_time(commit.get()));
            doc.restore_sha = restore_sha;
            out.push_back(std::move(doc));
        }
    }
    return out;
}

std::vector<DeletedDoc> list_deleted_docs(const db::Pool& pool, const Uuid& space_id) {
    const auto folder = load_space_context(pool, space_id).folder;
    auto found = rt::spawn_blocking([folder] { return deleted_docs_in_history(folder); }).get();
    std::set<std::string> live;
    for (const auto& row : pool.query("select doc_id from pages where project_id = $1", {space_id}))
        if (!row.is_null("doc_id")) live.insert(row.text("doc_id"));
    std::vector<DeletedDoc> out;
    for (auto& d : found)
        if (!d.doc_id || !live.count(*d.doc_id)) out.push_back(std::move(d));
    return out;
}

void file_restore(const DocServices& svc, const db::Pool& pool, const Uuid& space_id,
                  const std::string& rel_path, const std::string& sha) {
    const auto rel = vault::normalize_rel_path(rel_path);
    if (rel.empty()) throw Error("path must not be empty: " + text::debug_quoted(rel_path));
    const auto ctx = load_space_context(pool, space_id);
    const auto person = require_local_identity(pool);
    auto bytes =
        rt::spawn_blocking([&] { return file_content_at_commit(ctx.folder, rel, sha); }).get();
    if (!bytes) throw Error("version not found for this file");

    // What stands at the path now is what the restore replaces: a file that changes between this
    // read and the landing (an editor saving) is not overwritten unseen.
    platform::GuardedWrite guard;
    if (auto now = platform::read_file_beneath(ctx.folder, rel))
        guard.expect = std::move(*now);
    else
        guard.create_only = true;
    const auto landed = watcher::write_space_file(ctx.folder, ctx.folder / rel, *bytes, guard);
    if (landed != platform::GuardedWriteResult::Written)
        throw Error("the file changed while it was being restored; try again");
    index_written(svc, pool, ctx, person, rel);
}

}  // namespace halvo::wiki
