// A recursive file-system watch of one folder tree: creations, changes, removals and both names of
// a rename, with absolute paths, errors of the event stream and a rescan request when notices were
// dropped. On Linux it is inotify with one watch per folder.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace halvo::platform {

struct FsEvent {
    enum class Kind { Create, Modify, Remove, RenameFrom, RenameTo, Other };
    Kind kind = Kind::Other;
    // Absolute paths, each below the watched root.
    std::vector<std::filesystem::path> paths;
    // The kernel dropped notices: whatever was watched must be looked at again.
    bool rescan = false;
    // The path is (or was) a folder.
    bool folder = false;
};

// One notice, or an error of the event stream (then `event` is empty).
struct FsWatchResult {
    std::optional<FsEvent> event;
    std::optional<std::string> error;
};

// Called on the watch's own thread, one notice at a time.
using FsWatchCallback = std::function<void(const FsWatchResult&)>;
// Whether a folder (its path relative to the root, "/"-separated) gets no watch of its own, nor do
// the folders under it. Nothing inside it is reported either.
using FsSkipFolder = std::function<bool(std::string_view rel)>;

class RecursiveWatch {
  public:
    explicit RecursiveWatch(FsWatchCallback callback, FsSkipFolder skip = {});
    ~RecursiveWatch();
    RecursiveWatch(const RecursiveWatch&) = delete;
    RecursiveWatch& operator=(const RecursiveWatch&) = delete;

    // Starts watching the folder and every folder below it (links are not followed). A folder that
    // appears later is watched at once and walked: each file found in it is reported as created,
    // since it may have been written before its watch existed. A folder that is removed or moved
    // away is reported once (with `folder` set); the files inside it are not listed. Throws when
    // the root cannot be watched; a folder below it that cannot be watched is reported as an error
    // of the event stream.
    void watch(const std::filesystem::path& root);

    // The number of folders watched now (for tests and diagnostics).
    std::size_t watched_folders() const;

  private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace halvo::platform
