// The shared per-Space reads of the start-up reconcile (a walk that keeps its lstat results, a
// lean read of the rows) and the stat comparison against the rows, the repository's index and HEAD.
#include "watcher/unchanged_files.hpp"

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <exception>
#include <mutex>
#include <thread>

#include <git2.h>

#include "core/text.hpp"
#include "git/repository.hpp"
#include "git/staging.hpp"
#include "vault/path_helpers.hpp"

namespace halvo::watcher {
namespace fs = std::filesystem;

namespace {

// One folder of the walk of `vault::list_space_files`: its files go out with their size and time,
// its folders are handed back to walk.
void list_one(const fs::path& root, const std::string& prefix, std::vector<ListedFile>& out,
              std::vector<std::string>& folders) {
    for (auto& e : vault::read_space_folder(prefix.empty() ? root : root / prefix)) {
        std::string rel = prefix.empty() ? std::move(e.name) : prefix + "/" + e.name;
        if (e.is_folder)
            folders.push_back(std::move(rel));
        else
            out.push_back({std::move(rel), e.size, e.mtime_us});
    }
}

int collect_blob(const char* root, const git_tree_entry* entry, void* payload) {
    if (git_tree_entry_type(entry) != GIT_OBJECT_BLOB) return 0;
    auto& blobs = *static_cast<std::unordered_map<std::string, git_oid>*>(payload);
    blobs.emplace(std::string(root) + git_tree_entry_name(entry), *git_tree_entry_id(entry));
    return 0;
}

}  // namespace

std::vector<ListedFile> list_space_files_with_stat(const fs::path& folder) {
    // A few threads read folders at once: the lstat of every file is most of the walk, and the
    // calls of different folders do not wait for each other (git's own status preloads the same
    // way).
    struct Shared {
        std::mutex mu;
        std::condition_variable cv;
        std::deque<std::string> queue{std::string()};
        int busy = 0;
        std::exception_ptr failed;
    } shared;
    const unsigned workers = std::clamp(std::thread::hardware_concurrency(), 1u, 4u);
    std::vector<std::vector<ListedFile>> outs(workers);
    auto work = [&](unsigned i) {
        for (;;) {
            std::string prefix;
            {
                std::unique_lock lk(shared.mu);
                shared.cv.wait(lk, [&] { return !shared.queue.empty() || shared.busy == 0; });
                if (shared.queue.empty()) return;
                prefix = std::move(shared.queue.front());
                shared.queue.pop_front();
                ++shared.busy;
            }
            std::vector<std::string> folders;
            try {
                list_one(folder, prefix, outs[i], folders);
            } catch (...) {
                std::lock_guard lk(shared.mu);
                if (!shared.failed) shared.failed = std::current_exception();
            }
            {
                std::lock_guard lk(shared.mu);
                for (auto& f : folders) shared.queue.push_back(std::move(f));
                --shared.busy;
            }
            shared.cv.notify_all();
        }
    };
    std::vector<std::thread> threads;
    for (unsigned i = 1; i < workers; ++i) threads.emplace_back(work, i);
    work(0);
    for (auto& t : threads) t.join();
    // A folder that could not be listed whole must not make its files look deleted.
    if (shared.failed) std::rethrow_exception(shared.failed);
    std::vector<ListedFile> out = std::move(outs[0]);
    for (unsigned i = 1; i < workers; ++i)
        out.insert(out.end(), std::make_move_iterator(outs[i].begin()),
                   std::make_move_iterator(outs[i].end()));
    return out;
}

RowStamps read_row_stamps(const db::Pool& pool, const Uuid& space_id) {
    // File times come from a coarse clock (a tick of up to 10 ms): a file changed again within the
    // tick of its indexed version keeps the same time. A row written less than 100 ms after its
    // file's time does not vouch for it (git's "racy" entries, with room to spare).
    RowStamps out;
    for (const auto& r : pool.query(
             "select rel_path, case when not local_only and blob_sha256 is null and last_commit "
             "is not null and updated_at - mtime > interval '100 milliseconds' then "
             "(extract(epoch from mtime) * 1000000)::int8 end as us from files where "
             "project_id = $1",
             {space_id}))
        out.emplace(r.text("rel_path"), r.opt_int64("us"));
    return out;
}

RepoSnapshot read_repo_snapshot(const fs::path& folder) {
    RepoSnapshot snap;
    snap.repo = git::try_open_exact(folder);
    if (!snap.repo) return snap;
    git::Tree head = git::head_tree(snap.repo);
    if (!head) return snap;
    if (git_repository_index(snap.index.out(), snap.repo.get()) != 0) return snap;
    if (git_tree_walk(head.get(), GIT_TREEWALK_PRE, &collect_blob, &snap.head_blobs) != 0)
        return snap;
    snap.usable = true;
    return snap;
}

std::vector<std::string> files_that_may_have_changed(const std::vector<ListedFile>& files,
                                                     const RowStamps& stamps,
                                                     const RepoSnapshot& repo) {
    auto unchanged = [&](const ListedFile& f) {
        if (!repo.usable) return false;
        auto stamp = stamps.find(f.rel);
        // Rows hold the NFC form; a name written otherwise on disk is looked up in that form.
        if (stamp == stamps.end() && !text::is_ascii(f.rel)) stamp = stamps.find(text::nfc(f.rel));
        if (stamp == stamps.end() || !stamp->second || *stamp->second != f.mtime_us) return false;
        const git_index_entry* entry = git_index_get_bypath(repo.index.get(), f.rel.c_str(), 0);
        if (!entry || entry->file_size != static_cast<std::uint32_t>(f.size)) return false;
        auto blob = repo.head_blobs.find(f.rel);
        return blob != repo.head_blobs.end() && git_oid_equal(&blob->second, &entry->id);
    };
    std::vector<std::string> out;
    for (const auto& f : files)
        if (!unchanged(f)) out.push_back(f.rel);
    return out;
}

}  // namespace halvo::watcher
