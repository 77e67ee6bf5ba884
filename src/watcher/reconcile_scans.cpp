// The repairs of the reconcile: stranded rows re-committed, committed blob pointers given back
// their rows, blob bytes healed from the store, and the blob cache janitor. Repository reads and
// hashing run on the blocking pool and are joined.
#include <fcntl.h>
#include <git2.h>
#include <sys/stat.h>
#include <unistd.h>

#include <iostream>
#include <set>

#include "core/error.hpp"
#include "core/log.hpp"
#include "core/runtime.hpp"
#include "core/text.hpp"
#include "db/array_param.hpp"
#include "git/git.hpp"
#include "identity/identity.hpp"
#include "vault/blob_pointers.hpp"
#include "vault/file_rows.hpp"
#include "watcher/indexing.hpp"
#include "watcher/path_gates.hpp"
#include "watcher/reconcile.hpp"
#include "watcher/repo_jobs.hpp"

namespace halvo::watcher {
namespace fs = std::filesystem;

namespace {

auto watcher_log() {
    return log::get("halvo_lib::watcher");
}

// Joins a blocking step; a step that threw becomes an error with the caller's context.
template <class F>
auto join_blocking(F&& fn, const char* context) {
    auto fut = rt::spawn_blocking(std::forward<F>(fn));
    try {
        return fut.get();
    } catch (const std::exception& e) {
        throw Error(display_chain(e)).context(context);
    }
}

std::string debug_list(const std::vector<std::string>& items) {
    std::string out = "[";
    for (std::size_t i = 0; i < items.size(); ++i) {
        if (i) out += ", ";
        out += text::debug_quoted(items[i]);
    }
    return out + "]";
}

struct PointerWalk {
    git_repository* repo = nullptr;
    git_index* index = nullptr;
    git_odb* odb = nullptr;
    std::vector<std::pair<std::string, BlobPointer>> out;
};

int visit_pointer(const char* root, const git_tree_entry* e, void* payload) {
    auto& w = *static_cast<PointerWalk*>(payload);
    if (git_tree_entry_type(e) != GIT_OBJECT_BLOB) return 0;
    const git_oid* id = git_tree_entry_id(e);
    std::string path = std::string(root) + git_tree_entry_name(e);
    // The repository's index knows the size of what it staged: a blob it holds at this path under
    // more bytes than a pointer can have (with room for line-end conversion) is not read at all.
    if (w.index) {
        const git_index_entry* staged = git_index_get_bypath(w.index, path.c_str(), 0);
        if (staged && git_oid_equal(&staged->id, id) &&
            staged->file_size > vault::kBlobPointerMaxBytes + 16)
            return 0;
    }
    std::size_t size = 0;
    git_object_t type = GIT_OBJECT_INVALID;
    if (w.odb && git_odb_read_header(&size, &type, w.odb, id) == 0 &&
        size > vault::kBlobPointerMaxBytes)
        return 0;
    git::Blob blob;
    if (git_blob_lookup(blob.out(), w.repo, id) != 0) return 0;
    std::string_view bytes(static_cast<const char*>(git_blob_rawcontent(blob.get())),
                           static_cast<std::size_t>(git_blob_rawsize(blob.get())));
    if (auto p = vault::read_blob_pointer(bytes)) w.out.emplace_back(std::move(path), *p);
    return 0;
}

// Every blob pointer committed in HEAD's tree with its Space-relative path: the listing of
// `vault::head_blob_pointers`, reading only the blobs that can be pointers by their size.
std::vector<std::pair<std::string, BlobPointer>> head_pointers_by_index(git_repository* repo) {
    git::Tree tree;
    {
        git::Object obj;
        if (git_revparse_single(obj.out(), repo, "HEAD^{tree}") != 0) return {};
        tree.reset(reinterpret_cast<git_tree*>(obj.release()));
    }
    git::Index index;
    git::Odb odb;
    PointerWalk w;
    w.repo = repo;
    if (git_repository_index(index.out(), repo) == 0) w.index = index.get();
    if (git_repository_odb(odb.out(), repo) == 0) w.odb = odb.get();
    git_tree_walk(tree.get(), GIT_TREEWALK_PRE, &visit_pointer, &w);
    return std::move(w.out);
}

bool carries_status(const std::exception& e, int status) {
    if (const auto* err = dynamic_cast<const Error*>(&e))
        if (const auto* s = err->payload<HttpStatus>()) return s->status == status;
    return false;
}

}  // namespace

std::vector<std::string> scan_stranded_files(const ReconcileContext& ctx,
                                             const spaces::Project& space, bool scan_without_head) {
    if (space.mode != "managed") return {};
    const auto& pool = ctx.index.pool;
    auto identity = identity::local_identity(pool);
    if (!identity) return {};
    // The commits the rows name, each once (a batch's rows share one): only the rows of a commit
    // the repository lacks are read.
    std::vector<std::string> commits;
    for (const auto& r : pool.query(
             "select distinct last_commit from files where project_id = $1 and last_commit is "
             "not null and not local_only",
             {space.id}))
        commits.push_back(r.text("last_commit"));
    if (commits.empty()) return {};
    const fs::path folder = spaces::space_folder(ctx.workspace, space);
    auto missing = join_blocking(
        [&]() -> std::vector<std::string> {
            git::Repository repo = git::try_open_exact(folder);
            if (!repo) return {};
            git_oid head;
            if (git_reference_name_to_id(&head, repo.get(), "HEAD") != 0 && !scan_without_head)
                return {};
            std::vector<std::string> out;
            for (const auto& text : commits) {
                git_oid id;
                git::Commit commit;
                if (text.size() != GIT_OID_HEXSZ ||
                    git_oid_fromstrn(&id, text.data(), text.size()) != 0 ||
                    git_commit_lookup(commit.out(), repo.get(), &id) != 0)
                    out.push_back(text);
            }
            return out;
        },
        "stranded scan task panicked");
    if (missing.empty()) return {};
    std::vector<std::string> stranded;
    for (const auto& r :
         pool.query("select rel_path from files where project_id = $1 and not local_only and "
                    "last_commit = any($2::text[]) order by rel_path",
                    {space.id, db::array_literal(missing)}))
        stranded.push_back(r.text("rel_path"));
    if (stranded.empty()) return {};
    watcher_log()->warn(
        "watcher: {} indexed file(s) in project {} reference commits the repo no longer has "
        "(healed/re-inited repo); re-committing so they can push: {}",
        stranded.size(), space.id.hyphenated(), debug_list(stranded));
    for (const auto& rel : stranded)
        pool.execute("update files set content_hash = '' where project_id = $1 and rel_path = $2",
                     {space.id, rel});
    std::vector<std::string> paths;
    for (const auto& rel : stranded) paths.push_back(space.slug + "/" + rel);
    std::vector<std::string> out;
    for (auto& o : index_changed_paths(ctx.index, ctx.workspace, paths, *identity, false))
        if (o.kind == IndexOutcome::Kind::Committed && o.file) out.push_back(o.file->rel_path);
    return out;
}

std::uint64_t scan_blob_pointer_rows(const ReconcileContext& ctx, const spaces::Project& space) {
    if (space.mode != "managed") return 0;
    const auto& pool = ctx.index.pool;
    const fs::path folder = spaces::space_folder(ctx.workspace, space);
    using Listing = std::pair<std::string, std::vector<std::pair<std::string, BlobPointer>>>;
    auto [head, pointers] = join_blocking(
        [&]() -> Listing {
            git::Repository repo = git::try_open_exact(folder);
            if (!repo) return {};
            std::string head_id;
            git::Object peeled;
            if (git_revparse_single(peeled.out(), repo.get(), "HEAD^{commit}") == 0)
                head_id = git::oid_hex(*git_object_id(peeled.get()));
            if (head_id.empty()) return {};
            return {head_id, head_pointers_by_index(repo.get())};
        },
        "pointer scan task panicked");
    std::uint64_t restored = 0;
    for (const auto& [rel, pointer] : pointers) {
        auto row = vault::get_indexed_file(pool, space.id, rel);
        if (row && row->local_only) continue;
        if (row && row->blob_sha256 && *row->blob_sha256 == pointer.sha256) continue;
        if (rel_link_on_the_way(folder, rel)) continue;
        const fs::path full = folder / fs::path(rel);
        if (auto on_disk = read_blob_pointer_file(full)) {
            if (on_disk->sha256 != pointer.sha256) continue;
            vault::upsert_pulled_blob_file_row(pool, space.id, rel, pointer.sha256, head);
            ++restored;
            watcher_log()->warn(
                "watcher: restored the pulled-pointer row for {} in project {} (crash window "
                "between checkout and index)",
                rel, space.id.hyphenated());
            continue;
        }
        if (!watcher::is_regular_file(full)) continue;
        auto digest = join_blocking(
            [&]() -> std::optional<std::string> {
                int fd = ::open(full.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
                if (fd < 0) return std::nullopt;
                try {
                    auto [hex, n] = sha256_fd(fd);
                    ::close(fd);
                    return hex;
                } catch (...) {
                    ::close(fd);
                    return std::nullopt;
                }
            },
            "join the hashing task");
        if (!digest || *digest != pointer.sha256) continue;
        vault::upsert_blob_file_row(pool, space.id, rel, pointer.sha256, head);
        ++restored;
        watcher_log()->warn(
            "watcher: restored the pending-upload row for {} in project {} (crash window between "
            "commit and index); bytes upload this cycle",
            rel, space.id.hyphenated());
    }
    return restored;
}

std::vector<std::string> run_blob_heal(const ReconcileContext& ctx, const spaces::Project& space,
                                       const fs::path& folder) {
    auto rows = ctx.index.pool.query(
        "select rel_path, blob_sha256, blob_uploaded from files where project_id = $1 and "
        "blob_sha256 is not null and local_only = false",
        {space.id});
    std::vector<std::string> out;
    std::set<std::string> links, plain;
    for (const auto& r : rows) {
        const std::string rel = r.text("rel_path");
        const std::string sha = r.text("blob_sha256");
        const bool uploaded = r.boolean("blob_uploaded");
        // The link test, one attribute read per folder of the Space for the whole sweep.
        bool via_link = false;
        for (std::size_t at = rel.find('/'); !via_link; at = rel.find('/', at + 1)) {
            const std::string prefix = at == std::string::npos ? rel : rel.substr(0, at);
            if (links.count(prefix)) {
                via_link = true;
            } else if (!plain.count(prefix)) {
                struct stat st {};
                if (::lstat((folder / fs::path(prefix)).c_str(), &st) != 0) break;
                if (S_ISLNK(st.st_mode)) {
                    links.insert(prefix);
                    via_link = true;
                } else {
                    plain.insert(prefix);
                }
            }
            if (at == std::string::npos) break;
        }
        if (via_link) continue;
        const fs::path full = folder / fs::path(rel);
        auto pointer = read_blob_pointer_file(full);
        std::optional<std::uint64_t> size;
        struct stat st {};
        if (::stat(full.c_str(), &st) != 0) {
            struct stat parent {};
            if (::stat(full.parent_path().c_str(), &parent) != 0 || !S_ISDIR(parent.st_mode))
                continue;
        } else if (pointer) {
            if (pointer->sha256 == sha) size = pointer->size;
        } else {
            continue;
        }
        if (!ctx.blobs.fetch_blob) continue;
        try {
            ctx.blobs.fetch_blob(space, folder, rel, sha, size);
            out.push_back(rel);
        } catch (const std::exception& e) {
            if (uploaded && carries_status(e, 404) && ctx.blobs.blob_report)
                ctx.blobs.blob_report(sha, space.id);
            std::cerr << "blob heal: " << rel << " not materialized: " << display_chain(e)
                      << std::endl;
        }
    }
    return out;
}

void run_blob_cache_janitor(const ReconcileContext& ctx, const spaces::Project& space,
                            const fs::path& folder) {
    struct stat st {};
    const fs::path cache = folder / ".git" / "kaddis-blob-cache";
    if (::stat(cache.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return;
    const auto& pool = ctx.index.pool;
    JanitorInput input;
    input.space = folder;
    input.space_id = space.id;
    try {
        for (const auto& r : pool.query(
                 "select blob_sha256 from files where project_id = $1 and blob_sha256 is not null",
                 {space.id}))
            input.keep.insert(r.text("blob_sha256"));
    } catch (const std::exception& e) {
        watcher_log()->warn("blob cache janitor: rows of {} unreadable: {}", space.id.hyphenated(),
                            display_chain(e));
        return;
    }
    try {
        for (const auto& r : pool.query(
                 "select base_oid, ours_oid, theirs_oid from sync_conflicts where project_id = $1",
                 {space.id}))
            for (const char* column : {"base_oid", "ours_oid", "theirs_oid"})
                if (auto id = r.opt_text(column)) input.conflict_version_ids.push_back(*id);
    } catch (const std::exception& e) {
        watcher_log()->warn("blob cache janitor: conflicts of {} unreadable: {}",
                            space.id.hyphenated(), display_chain(e));
        return;
    }
    try {
        rt::spawn_blocking([input] { blob_cache_janitor_job(input); }).get();
    } catch (const std::exception&) {
        // A failed janitor run is not reported; the next start tries again.
    }
}

}  // namespace halvo::watcher
