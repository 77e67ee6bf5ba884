// The folder restore jobs: plan application with the head comparison that keeps local changes,
// and the copy of a folder out of a commit; every write goes through the guarded landing.
#include "watcher/restore_jobs.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "git/git.hpp"
#include "platform/fs.hpp"
#include "watcher/repo_jobs.hpp"
#include "watcher/space_write.hpp"

namespace halvo::watcher {
namespace fs = std::filesystem;

namespace {

git::Repository open_space_repo(const fs::path& space) {
    try {
        return git::open_exact(space);
    } catch (Error& e) {
        e.context("open the project repo");
        throw;
    }
}

void write_or_context(const fs::path& space, const std::string& rel, const std::string& bytes) {
    try {
        write_space_file(space, space / fs::path(rel), bytes);
    } catch (Error& e) {
        Error err(e.display());
        err.context("write " + rel);
        throw err;
    }
}

}  // namespace

std::string blob_bytes(git_repository* repo, const git_oid& id) {
    git::Blob blob;
    git::check(git_blob_lookup(blob.out(), repo, &id));
    return std::string(static_cast<const char*>(git_blob_rawcontent(blob.get())),
                       static_cast<std::size_t>(git_blob_rawsize(blob.get())));
}

bool work_file_matches_blob(const fs::path& space, const std::string& rel, git_repository* repo,
                            const git_oid& id) {
    const fs::path file = space / fs::path(rel);
    struct stat st {};
    if (::lstat(file.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) return false;
    auto bytes = platform::read_file(file);
    git::Blob blob;
    bool have_blob = git_blob_lookup(blob.out(), repo, &id) == 0;
    if (!bytes) return true;
    if (!have_blob) return false;
    return *bytes == std::string_view(static_cast<const char*>(git_blob_rawcontent(blob.get())),
                                      static_cast<std::size_t>(git_blob_rawsize(blob.get())));
}

RestoreReport apply_restore_plan_job(const fs::path& space, const std::string& folder,
                                     const git_oid& commit, const RestorePlanner& planner) {
    git::Repository repo = open_space_repo(space);
    RestorePlan plan = planner(repo.get(), folder, commit);
    git::Commit head;
    {
        git::Object obj;
        git::check(git_revparse_single(obj.out(), repo.get(), "HEAD^{commit}"));
        head.reset(reinterpret_cast<git_commit*>(obj.release()));
    }
    git::Tree head_tree;
    git::check(git_commit_tree(head_tree.out(), head.get()));
    auto head_files = tree_files_under(repo.get(), head_tree.get(), folder);
    auto changed_here = [&](const std::string& path) {
        auto it = head_files.find(path);
        return it != head_files.end() &&
               !work_file_matches_blob(space, path, repo.get(), it->second);
    };

    RestoreReport report;
    for (const auto& [path, id] : plan.restore) {
        if (changed_here(path)) {
            report.kept.push_back(path);
            continue;
        }
        auto bytes = blob_bytes(repo.get(), id);
        if (auto pointer = read_blob_pointer(bytes)) {
            report.pending.push_back({path, *pointer});
            continue;
        }
        write_or_context(space, path, bytes);
        report.written.push_back(path);
    }
    for (const auto& path : plan.remove) {
        if (changed_here(path)) {
            report.kept.push_back(path);
            continue;
        }
        // The file is removed where it lies, never through a link on the way.
        if (find_link_on_way(space, space / fs::path(path)).kind != LinkWalk::Kind::NoLink) {
            report.kept.push_back(path);
            continue;
        }
        if (::unlink((space / fs::path(path)).c_str()) != 0 && errno != ENOENT)
            throw Error(std::strerror(errno)).context("remove " + path);
        report.removed.push_back(path);
    }
    report.plan_paths = std::move(plan.paths);
    report.plan_count = plan.count;
    return report;
}

FolderCopyReport copy_folder_from_commit_job(const fs::path& space, const std::string& source,
                                             const std::string& destination,
                                             const git_oid& commit_id) {
    git::Repository repo = open_space_repo(space);
    git::Commit commit;
    if (int rc = git_commit_lookup(commit.out(), repo.get(), &commit_id); rc != 0)
        throw git::make_error(rc).context("that moment is not in this Space's history");
    git::Tree tree;
    git::check(git_commit_tree(tree.out(), commit.get()));
    FolderCopyReport report;
    for (const auto& [path, id] : tree_files_under(repo.get(), tree.get(), source)) {
        std::string rest = path.rfind(source + "/", 0) == 0 ? path.substr(source.size() + 1) : path;
        std::string target = destination + "/" + rest;
        auto bytes = blob_bytes(repo.get(), id);
        if (auto pointer = read_blob_pointer(bytes)) {
            report.pending.push_back({target, *pointer});
            continue;
        }
        write_or_context(space, target, bytes);
        report.written.push_back(target);
    }
    return report;
}

}  // namespace halvo::watcher
