// reindex_from_head and its blocking steps: the walk of HEAD's tree through the read-tree gates
// into a channel bounded in messages and bytes, the head re-check, the sweep of stale rows and the
// rebuild.
#include "reindex/head_reindex.hpp"

#include <dirent.h>
#include <sys/stat.h>

#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>
#include <unordered_set>

#include "core/error.hpp"
#include "core/runtime.hpp"
#include "core/text.hpp"
#include "git/error.hpp"
#include "git/repository.hpp"
#include "reindex/rebuild.hpp"
#include "reindex/tree_gates.hpp"
#include "vault/file_rows.hpp"
#include "vault/index_file.hpp"
#include "vault/link_targets.hpp"
#include "vault/move_rows.hpp"
#include "watcher/path_gates.hpp"

namespace halvo::reindex {
namespace fs = std::filesystem;

namespace {

struct TreeEntryMessage {
    std::string path;
    std::string bytes;
};

// The walk's side of the hand-over: a queue bounded in messages and in bytes. A message larger
// than the byte bound passes when the queue is empty. Closing it (the reindex gave up) makes every
// later send fail, which stops the walk.
class EntryChannel {
  public:
    bool send(TreeEntryMessage m) {
        std::unique_lock lk(mu_);
        room_.wait(lk, [&] {
            return closed_ || q_.empty() ||
                   (q_.size() < kEntryChannelMessages &&
                    bytes_ + m.bytes.size() <= kEntryChannelBytes);
        });
        if (closed_) return false;
        bytes_ += m.bytes.size();
        q_.push_back(std::move(m));
        ready_.notify_one();
        return true;
    }
    // The walk is over: the receiver drains what is queued, then sees the end.
    void finish() {
        std::lock_guard lk(mu_);
        finished_ = true;
        ready_.notify_all();
    }
    std::optional<TreeEntryMessage> recv() {
        std::unique_lock lk(mu_);
        ready_.wait(lk, [&] { return finished_ || closed_ || !q_.empty(); });
        if (q_.empty()) return std::nullopt;
        auto m = std::move(q_.front());
        q_.pop_front();
        bytes_ -= m.bytes.size();
        room_.notify_all();
        return m;
    }
    void close() {
        std::lock_guard lk(mu_);
        closed_ = true;
        q_.clear();
        bytes_ = 0;
        room_.notify_all();
        ready_.notify_all();
    }

  private:
    std::mutex mu_;
    std::condition_variable room_, ready_;
    std::deque<TreeEntryMessage> q_;
    std::size_t bytes_ = 0;
    bool closed_ = false, finished_ = false;
};

// What the walk reports before any entry: the head commit, or why there is none.
struct HeadSignal {
    enum class Kind { NoHead, Failed, Commit } kind = Kind::Failed;
    std::string commit;
};

class HeadMailbox {
  public:
    void set(HeadSignal s) {
        std::lock_guard lk(mu_);
        if (value_) return;
        value_ = std::move(s);
        cv_.notify_all();
    }
    HeadSignal wait() {
        std::unique_lock lk(mu_);
        cv_.wait(lk, [&] { return value_.has_value(); });
        return *value_;
    }

  private:
    std::mutex mu_;
    std::condition_variable cv_;
    std::optional<HeadSignal> value_;
};

struct WalkState {
    git_repository* repo;
    SymlinkProbe* probe;
    EntryChannel* out;
};

// `read_tree_visitor`: Python environments cut off, files only, a top-level name that is not
// UTF-8 skipped (never turned into an empty path), ignorable paths, names Windows cannot hold and
// paths behind a link passed over; the rest read and sent, waiting while the channel is full.
int read_tree_visitor(const char* root, const git_tree_entry* entry, void* payload) {
    auto& st = *static_cast<WalkState*>(payload);
    if (is_python_env_tree(st.repo, entry)) return 1;
    if (git_tree_entry_type(entry) != GIT_OBJECT_BLOB) return 0;
    std::string_view name = git_tree_entry_name(entry);
    if (name.empty() || !text::is_valid_utf8(name)) return 0;
    const std::string path = std::string(root) + std::string(name);
    if (watcher::is_ignored_rel_path(path)) return 0;
    for (const auto& part : text::split(path, '/'))
        if (!is_portable_name(part)) return 0;
    if (st.probe->linked_prefix_of(path)) return 0;
    git::Blob blob;
    if (git_blob_lookup(blob.out(), st.repo, git_tree_entry_id(entry)) != 0) return 0;
    const auto* raw = static_cast<const char*>(git_blob_rawcontent(blob.get()));
    std::string bytes(raw, raw + git_blob_rawsize(blob.get()));
    blob.reset();
    if (!st.out->send({path, std::move(bytes)})) return GIT_EUSER;
    return 0;
}

// `read_head_tree`: the head signal first, then every entry of HEAD's tree through the gates.
void read_head_tree(const fs::path& folder, HeadMailbox& head, EntryChannel& out) {
    struct Finish {
        HeadMailbox& head;
        EntryChannel& out;
        ~Finish() {
            head.set({HeadSignal::Kind::Failed, {}});
            out.finish();
        }
    } finish{head, out};
    auto repo = with_context("open the project repo", [&] { return git::open_exact(folder); });
    git::Reference ref;
    if (git_repository_head(ref.out(), repo.get()) != 0) {
        head.set({HeadSignal::Kind::NoHead, {}});
        return;
    }
    git::Commit commit;
    git::check(git_reference_peel(reinterpret_cast<git_object**>(commit.out()), ref.get(),
                                  GIT_OBJECT_COMMIT));
    git::Tree tree;
    git::check(git_commit_tree(tree.out(), commit.get()));
    head.set({HeadSignal::Kind::Commit, git::oid_hex(*git_commit_id(commit.get()))});
    SymlinkProbe probe(folder);
    WalkState st{repo.get(), &probe, &out};
    // The walk's own result is not used: a stop asked for by the visitor is not a failure, and
    // a folder name that is not UTF-8 ends the walk with what was read.
    (void)git_tree_walk(tree.get(), GIT_TREEWALK_PRE, read_tree_visitor, &st);
}

// `under_python_env` with its per-folder cache.
class PythonEnvCache {
  public:
    explicit PythonEnvCache(fs::path folder) : folder_(std::move(folder)) {}
    bool under(const std::string& rel) {
        auto parts = text::split(rel, '/');
        std::string prefix;
        for (std::size_t i = 0; i + 1 < parts.size(); ++i) {
            if (!prefix.empty()) prefix += '/';
            prefix += parts[i];
            auto [it, fresh] = cache_.try_emplace(prefix, false);
            if (fresh) it->second = watcher::is_python_env_dir(folder_ / prefix);
            if (it->second) return true;
        }
        return false;
    }

  private:
    fs::path folder_;
    std::map<std::string, bool> cache_;
};

template <class T>
T wait_blocking(std::future<T>& fut, const char* panicked) {
    try {
        return fut.get();
    } catch (const Error&) {
        throw;
    } catch (const std::exception& e) {
        throw Error(e.what()).context(panicked);
    }
}

}  // namespace

std::shared_ptr<TicketLock> head_rescan_lock(const Uuid& space) {
    static KeyedLocks<Uuid, TicketLock> locks;
    return locks.get(space);
}

std::optional<std::string> read_head_commit(const fs::path& space_folder) {
    try {
        auto repo = git::try_open_exact(space_folder);
        if (!repo) return std::nullopt;
        auto commit = git::head_commit(repo);
        if (!commit) return std::nullopt;
        return git::oid_hex(*git_commit_id(commit.get()));
    } catch (const std::exception&) {
        return std::nullopt;
    }
}

std::optional<std::string> spawn_head_recheck(const fs::path& space_folder) {
    auto fut = rt::spawn_blocking([folder = space_folder] { return read_head_commit(folder); });
    return wait_blocking(fut, "head re-check task panicked");
}

bool exists_on_disk(const fs::path& space_folder, const std::string& rel_path) {
    const fs::path full = space_folder / rel_path;
    struct stat st {};
    if (::lstat(full.c_str(), &st) == 0) return true;
    const std::string name = full.filename().string();
    DIR* dir = ::opendir(full.parent_path().c_str());
    if (!dir) return false;
    bool found = false;
    while (auto* e = ::readdir(dir))
        if (name == e->d_name) {
            found = true;
            break;
        }
    ::closedir(dir);
    return found;
}

std::uint64_t reindex_from_head(const db::Pool& pool, const spaces::Workspace& workspace,
                                const spaces::Project& space) {
    auto lock = head_rescan_lock(space.id);
    std::lock_guard held(*lock);
    const fs::path folder = spaces::space_folder(workspace, space);

    auto head = std::make_shared<HeadMailbox>();
    auto entries = std::make_shared<EntryChannel>();
    auto walk =
        rt::spawn_blocking([folder, head, entries] { read_head_tree(folder, *head, *entries); });
    // Whatever way the reindex ends, the walk is stopped at its next send and waited for.
    struct StopWalk {
        EntryChannel& entries;
        std::future<void>& walk;
        ~StopWalk() {
            entries.close();
            if (walk.valid()) walk.wait();
        }
    } stop{*entries, walk};

    const auto signal = head->wait();
    if (signal.kind != HeadSignal::Kind::Commit) {
        wait_blocking(walk, "read-tree task panicked");
        return 0;
    }
    std::unordered_set<std::string> tree_paths;
    // Files go to the index in walk order, a group at a time: one statement writes the group's
    // file rows and one transaction its plain pages, instead of a dozen durable commits a file.
    // The pages' links and the re-resolution of broken links wait for the whole-Space rebuild
    // below, which writes every page's links against the complete target set and then
    // re-resolves every broken link; done per group they were written twice and the broken links
    // scanned once a group.
    std::optional<vault::HeldReresolution> hold(std::in_place);
    std::vector<TreeEntryMessage> group;
    std::size_t group_bytes = 0;
    auto index_group = [&] {
        if (group.empty()) return;
        std::vector<vault::FileToIndex> files;
        files.reserve(group.size());
        for (const auto& m : group) files.push_back({m.path, m.bytes, std::nullopt});
        vault::index_files(pool, space.id, folder, files, signal.commit, vault::PageLinks::later);
        group.clear();
        group_bytes = 0;
    };
    while (auto m = entries->recv()) {
        tree_paths.insert(m->path);
        group_bytes += m->bytes.size();
        group.push_back(std::move(*m));
        if (group.size() >= kIndexGroupFiles || group_bytes >= kIndexGroupBytes) index_group();
    }
    index_group();
    hold.reset();
    wait_blocking(walk, "read-tree task panicked");

    // Rows go only when HEAD did not move during the walk: a pull that landed meanwhile may hold
    // the files this walk did not see.
    if (spawn_head_recheck(folder) == signal.commit) {
        SymlinkProbe probe(folder);
        PythonEnvCache env(folder);
        for (const auto& row : vault::list_indexed_files(pool, space.id)) {
            bool goes = false;
            if (row.last_commit && !row.last_commit->empty() && !tree_paths.count(row.rel_path) &&
                !exists_on_disk(folder, row.rel_path))
                goes = true;
            else if (env.under(row.rel_path))
                goes = true;
            else if (probe.linked_prefix_of(row.rel_path))
                goes = true;
            if (goes) vault::forget_file_row(pool, space.id, row.rel_path);
        }
    }
    rebuild_project_index(pool, workspace, space, {});
    return tree_paths.size();
}

bool reseed_if_empty(const db::Pool& pool, const spaces::Workspace& workspace,
                     const spaces::Project& space) {
    auto n = pool.query_one("select count(*) as n from files where project_id = $1", {space.id})
                 .int64("n");
    if (n != 0) return false;
    return reindex_from_head(pool, workspace, space) > 0;
}

}  // namespace halvo::reindex
