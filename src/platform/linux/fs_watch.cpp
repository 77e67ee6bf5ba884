// The recursive watch on inotify: one watch per folder, new folders watched and walked as they
// appear, folders moved away unwatched, IN_Q_OVERFLOW turned into a rescan request.
#include "platform/fs_watch.hpp"

#include <dirent.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <map>
#include <mutex>
#include <thread>
#include <unordered_map>

#include "core/error.hpp"

namespace halvo::platform {
namespace fs = std::filesystem;

namespace {

constexpr std::uint32_t kFolderMask = IN_CREATE | IN_MODIFY | IN_ATTRIB | IN_CLOSE_WRITE |
                                      IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_DELETE_SELF |
                                      IN_MOVE_SELF | IN_ONLYDIR | IN_DONT_FOLLOW | IN_EXCL_UNLINK;

bool is_folder_nofollow(const fs::path& p) {
    struct stat st {};
    return ::lstat(p.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

}  // namespace

struct RecursiveWatch::Impl {
    FsWatchCallback callback;
    FsSkipFolder skip;
    int fd = -1;
    int stop_fd = -1;
    fs::path root;
    std::thread reader;
    mutable std::mutex mu;
    std::unordered_map<int, fs::path> by_wd;
    std::map<fs::path, int> by_path;

    std::string rel_of(const fs::path& p) const {
        const std::string r = root.string();
        const std::string s = p.string();
        if (s.size() <= r.size()) return {};
        return s.substr(r.size() + 1);
    }

    void report(FsEvent event) { callback(FsWatchResult{std::move(event), std::nullopt}); }
    void report_error(std::string text) { callback(FsWatchResult{std::nullopt, std::move(text)}); }

    // Watches `top` and the folders below it; with `walk` every other entry found is reported as
    // created (it may predate the watch). Throws only for `top` when `must` is set.
    void add_tree(const fs::path& top, bool walk, bool must) {
        std::vector<fs::path> stack{top};
        while (!stack.empty()) {
            fs::path dir = std::move(stack.back());
            stack.pop_back();
            int wd = ::inotify_add_watch(fd, dir.c_str(), kFolderMask);
            if (wd < 0) {
                int err = errno;
                if (must && dir == top)
                    throw Error("cannot watch " + dir.string() + ": " + std::strerror(err));
                // A folder gone again before it was watched is no loss; anything else is.
                if (err != ENOENT && err != ENOTDIR)
                    report_error("cannot watch " + dir.string() + ": " + std::strerror(err));
                continue;
            }
            {
                std::lock_guard lk(mu);
                if (auto old = by_wd.find(wd); old != by_wd.end()) by_path.erase(old->second);
                by_wd[wd] = dir;
                by_path[dir] = wd;
            }
            DIR* d = ::opendir(dir.c_str());
            if (!d) continue;
            while (dirent* e = ::readdir(d)) {
                std::string_view name(e->d_name);
                if (name == "." || name == "..") continue;
                fs::path child = dir / std::string(name);
                bool folder =
                    e->d_type == DT_DIR || (e->d_type == DT_UNKNOWN && is_folder_nofollow(child));
                if (folder) {
                    if (!skip || !skip(rel_of(child))) stack.push_back(child);
                } else if (walk) {
                    report(FsEvent{FsEvent::Kind::Create, {child}, false, false});
                }
            }
            ::closedir(d);
        }
    }

    // Drops the watches of a folder that moved away or vanished, and of every folder below it.
    void forget_tree(const fs::path& top) {
        std::lock_guard lk(mu);
        auto it = by_path.lower_bound(top);
        const std::string prefix = top.string() + "/";
        while (it != by_path.end() &&
               (it->first == top || it->first.string().rfind(prefix, 0) == 0)) {
            ::inotify_rm_watch(fd, it->second);
            by_wd.erase(it->second);
            it = by_path.erase(it);
        }
    }

    std::optional<fs::path> folder_of(int wd) const {
        std::lock_guard lk(mu);
        auto it = by_wd.find(wd);
        if (it == by_wd.end()) return std::nullopt;
        return it->second;
    }

    void handle(const inotify_event& ev) {
        if (ev.mask & IN_Q_OVERFLOW) {
            report(FsEvent{FsEvent::Kind::Other, {}, true, false});
            return;
        }
        if (ev.mask & IN_IGNORED) {
            std::lock_guard lk(mu);
            if (auto it = by_wd.find(ev.wd); it != by_wd.end()) {
                by_path.erase(it->second);
                by_wd.erase(it);
            }
            return;
        }
        auto dir = folder_of(ev.wd);
        if (!dir) return;
        if (ev.mask & (IN_DELETE_SELF | IN_MOVE_SELF)) {
            // The parent folder reports a folder below the root; only the root itself is news.
            if (*dir == root) report_error("the watched folder " + root.string() + " went away");
            return;
        }
        if (ev.len == 0) return;
        const fs::path path = *dir / std::string(ev.name);
        const bool folder = ev.mask & IN_ISDIR;
        const bool skipped = folder && skip && skip(rel_of(path));
        if (ev.mask & IN_CREATE) {
            if (folder && !skipped) add_tree(path, true, false);
            report(FsEvent{FsEvent::Kind::Create, {path}, false, folder});
        } else if (ev.mask & IN_MOVED_TO) {
            if (folder && !skipped) add_tree(path, true, false);
            report(FsEvent{FsEvent::Kind::RenameTo, {path}, false, folder});
        } else if (ev.mask & IN_MOVED_FROM) {
            if (folder) forget_tree(path);
            report(FsEvent{FsEvent::Kind::RenameFrom, {path}, false, folder});
        } else if (ev.mask & IN_DELETE) {
            if (folder) forget_tree(path);
            report(FsEvent{FsEvent::Kind::Remove, {path}, false, folder});
        } else if (ev.mask & (IN_MODIFY | IN_ATTRIB | IN_CLOSE_WRITE)) {
            // A folder's own attributes say nothing about its files.
            if (!folder) report(FsEvent{FsEvent::Kind::Modify, {path}, false, false});
        }
    }

    void run() {
        alignas(inotify_event) char buf[64 * 1024];
        pollfd fds[2] = {{fd, POLLIN, 0}, {stop_fd, POLLIN, 0}};
        for (;;) {
            int rc = ::poll(fds, 2, -1);
            if (rc < 0) {
                if (errno == EINTR) continue;
                report_error(std::string("poll failed: ") + std::strerror(errno));
                return;
            }
            if (fds[1].revents) return;
            if (!(fds[0].revents & POLLIN)) continue;
            ssize_t n = ::read(fd, buf, sizeof buf);
            if (n < 0) {
                if (errno == EAGAIN || errno == EINTR) continue;
                report_error(std::string("reading the notices failed: ") + std::strerror(errno));
                continue;
            }
            for (char* p = buf; p < buf + n;) {
                const auto* ev = reinterpret_cast<const inotify_event*>(p);
                try {
                    handle(*ev);
                } catch (const std::exception& e) {
                    report_error(e.what());
                }
                p += sizeof(inotify_event) + ev->len;
            }
        }
    }
};

RecursiveWatch::RecursiveWatch(FsWatchCallback callback, FsSkipFolder skip)
    : impl_(std::make_unique<Impl>()) {
    impl_->callback = std::move(callback);
    impl_->skip = std::move(skip);
    impl_->fd = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (impl_->fd < 0) throw Error(std::string("inotify_init1 failed: ") + std::strerror(errno));
    impl_->stop_fd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (impl_->stop_fd < 0) {
        int err = errno;
        ::close(impl_->fd);
        throw Error(std::string("eventfd failed: ") + std::strerror(err));
    }
}

RecursiveWatch::~RecursiveWatch() {
    if (impl_->reader.joinable()) {
        std::uint64_t one = 1;
        (void)!::write(impl_->stop_fd, &one, sizeof one);
        impl_->reader.join();
    }
    ::close(impl_->stop_fd);
    ::close(impl_->fd);
}

void RecursiveWatch::watch(const fs::path& root) {
    if (impl_->reader.joinable()) throw Error("the watch is already started");
    impl_->root = root.lexically_normal();
    if (impl_->root.has_filename() == false && impl_->root != impl_->root.root_path())
        impl_->root = impl_->root.parent_path();
    impl_->add_tree(impl_->root, false, true);
    impl_->reader = std::thread([impl = impl_.get()] { impl->run(); });
}

std::size_t RecursiveWatch::watched_folders() const {
    std::lock_guard lk(impl_->mu);
    return impl_->by_wd.size();
}

}  // namespace halvo::platform
