// The recursive watch on a real folder: files and folders made, changed, renamed and removed with
// ordinary calls are reported with absolute paths; new folders are watched and walked; skipped
// folders get no watch; folders moved away are no longer watched.
#include <gtest/gtest.h>

#include <condition_variable>
#include <filesystem>
#include <mutex>

#include "core/error.hpp"
#include "platform/fs_watch.hpp"
#include "support/test_support.hpp"

namespace halvo::platform {
namespace {
namespace fs = std::filesystem;
using Kind = FsEvent::Kind;

class Collector {
  public:
    void operator()(const FsWatchResult& r) {
        std::lock_guard lk(mu_);
        if (r.error) errors_.push_back(*r.error);
        if (r.event) events_.push_back(*r.event);
        cv_.notify_all();
    }
    // Waits (bounded in real time, never a timing assertion) until an event of the kind names the
    // path.
    bool wait_for(Kind kind, const fs::path& path) {
        std::unique_lock lk(mu_);
        return cv_.wait_for(lk, std::chrono::seconds(10), [&] { return seen(kind, path); });
    }
    bool seen(Kind kind, const fs::path& path) const {
        for (const auto& e : events_)
            if (e.kind == kind)
                for (const auto& p : e.paths)
                    if (p == path) return true;
        return false;
    }
    bool any_path_under(const fs::path& folder) {
        std::lock_guard lk(mu_);
        const std::string prefix = folder.string() + "/";
        for (const auto& e : events_)
            for (const auto& p : e.paths)
                if (p.string().rfind(prefix, 0) == 0) return true;
        return false;
    }
    std::vector<std::string> errors() {
        std::lock_guard lk(mu_);
        return errors_;
    }

  private:
    mutable std::mutex mu_;
    std::condition_variable cv_;
    std::vector<FsEvent> events_;
    std::vector<std::string> errors_;
};

TEST(FsWatch, ReportsFilesAndFoldersMadeChangedRenamedAndRemoved) {
    test::TempDir dir("halvo-fswatch");
    const fs::path root = dir.path();
    fs::create_directories(root / "space/notes");
    Collector seen;
    RecursiveWatch watch([&](const FsWatchResult& r) { seen(r); });
    watch.watch(root);
    EXPECT_EQ(watch.watched_folders(), 3u);

    test::write_text(root / "space/notes/a.md", "one");
    EXPECT_TRUE(seen.wait_for(Kind::Create, root / "space/notes/a.md"));
    test::write_text(root / "space/notes/a.md", "two");
    EXPECT_TRUE(seen.wait_for(Kind::Modify, root / "space/notes/a.md"));
    fs::rename(root / "space/notes/a.md", root / "space/b.md");
    EXPECT_TRUE(seen.wait_for(Kind::RenameFrom, root / "space/notes/a.md"));
    EXPECT_TRUE(seen.wait_for(Kind::RenameTo, root / "space/b.md"));
    fs::remove(root / "space/b.md");
    EXPECT_TRUE(seen.wait_for(Kind::Remove, root / "space/b.md"));

    // A folder made with its files in one go: watched and walked, so every file is reported even
    // when it was written before the folder's watch existed.
    fs::create_directories(root / "staging/deep/er");
    test::write_text(root / "staging/deep/er/x.md", "x");
    test::write_text(root / "staging/y.md", "y");
    fs::rename(root / "staging", root / "space/new");
    EXPECT_TRUE(seen.wait_for(Kind::RenameTo, root / "space/new"));
    EXPECT_TRUE(seen.wait_for(Kind::Create, root / "space/new/deep/er/x.md"));
    EXPECT_TRUE(seen.wait_for(Kind::Create, root / "space/new/y.md"));
    test::write_text(root / "space/new/deep/later.md", "later");
    EXPECT_TRUE(seen.wait_for(Kind::Create, root / "space/new/deep/later.md"));

    // A folder moved out of the tree is one notice and is no longer watched.
    test::TempDir outside("halvo-fswatch-out");
    fs::rename(root / "space/new", outside.path() / "gone");
    EXPECT_TRUE(seen.wait_for(Kind::RenameFrom, root / "space/new"));
    EXPECT_EQ(watch.watched_folders(), 3u);
    test::write_text(outside.path() / "gone/deep/after.md", "after");
    fs::remove_all(root / "space/notes");
    EXPECT_TRUE(seen.wait_for(Kind::Remove, root / "space/notes"));
    EXPECT_FALSE(seen.any_path_under(outside.path()));
    EXPECT_TRUE(seen.errors().empty());
}

TEST(FsWatch, SkippedFoldersGetNoWatchAndTheirFilesAreNotReported) {
    test::TempDir dir("halvo-fswatch-skip");
    const fs::path root = dir.path();
    fs::create_directories(root / "space/.git/objects");
    Collector seen;
    RecursiveWatch watch([&](const FsWatchResult& r) { seen(r); },
                         [](std::string_view rel) { return rel.ends_with("/.git"); });
    watch.watch(root);
    EXPECT_EQ(watch.watched_folders(), 2u);
    test::write_text(root / "space/.git/objects/o", "o");
    fs::create_directories(root / "space/other/.git");
    test::write_text(root / "space/other/.git/HEAD", "ref");
    test::write_text(root / "space/marker.md", "m");
    EXPECT_TRUE(seen.wait_for(Kind::Create, root / "space/marker.md"));
    EXPECT_FALSE(seen.any_path_under(root / "space/.git"));
    EXPECT_FALSE(seen.any_path_under(root / "space/other/.git"));
}

TEST(FsWatch, AMissingRootCannotBeWatched) {
    test::TempDir dir("halvo-fswatch-missing");
    Collector seen;
    RecursiveWatch watch([&](const FsWatchResult& r) { seen(r); });
    EXPECT_THROW(watch.watch(dir.path() / "nope"), Error);
}

}  // namespace
}  // namespace halvo::platform
