// The path tests before hashing: ignore rules, Python environments, local-only gates, the staging
// filter, the first component, folder containment and held paths.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "support/test_support.hpp"
#include "watcher/path_gates.hpp"
#include "watcher/space_lookup.hpp"

namespace halvo::watcher {
namespace {

namespace fs = std::filesystem;
using test::TempDir;

TEST(Gates, IgnoreRules) {
    for (auto p : {"node_modules/pkg/index.js", "web/.next/build.js", "a/__pycache__/m.pyc",
                   "Thumbs.db", "~$report.docx", ".~lock.sheet.ods#", "notes.md~",
                   "movie.mp4.crdownload", "x.partial", "a.swp", "d/.DS_Store"})
        EXPECT_TRUE(is_ignored_rel_path(p)) << p;
    for (auto p : {"node_modules", "~", "notes.md", "a/b.tmpl", "venv/x.py"})
        EXPECT_FALSE(is_ignored_rel_path(p)) << p;
}

TEST(Gates, PythonEnvironmentFolders) {
    TempDir dir;
    fs::create_directories(dir.path() / "tools/env");
    test::write_text(dir.path() / "tools/env/pyvenv.cfg", "");
    fs::create_directories(dir.path() / "c/conda-meta");
    test::write_text(dir.path() / "c/conda-meta/history", "");
    EXPECT_TRUE(is_ignored_env_dir(dir.path(), "tools/env/lib/a.py"));
    EXPECT_TRUE(is_ignored_env_dir(dir.path(), "/c/x.md"));
    EXPECT_FALSE(is_ignored_env_dir(dir.path(), "tools/env"));
    EXPECT_FALSE(is_ignored_env_dir(dir.path(), "pyvenv.cfg"));
    EXPECT_FALSE(is_ignored_env_dir(dir.path(), "tools/a.py"));
}

TEST(Gates, LocalOnlyGate) {
    constexpr std::uint64_t MiB = 1'048'576;
    struct Case {
        const char* path;
        std::uint64_t size;
        bool cloud;
        std::optional<std::string> reason;
    } cases[] = {
        {".env", 10, true, "secret"},
        {"config/.env", 10, true, "secret"},
        {"config/.env.local", 10, true, "secret"},
        {".envrc", 10, true, std::nullopt},
        {"env.txt", 10, true, std::nullopt},
        {"channels/general/transcript.md", 10, true, "derived"},
        {"my-channels/x.md", 10, true, std::nullopt},
        {".agents/runs/log.json", 10, true, "agent-data"},
        {"notes.md", 30 * MiB, true, "oversize"},
        {"notes.md", 30 * MiB, false, "oversize"},
        {"video.mp4", 30 * MiB, false, "oversize"},
        {"Notes.MD", 30 * MiB, false, "oversize"},
        {"Notes.MD", 30 * MiB, true, std::nullopt},
        {"image.png", 2 * MiB, false, std::nullopt},
        {"big.bin", 1024 * MiB, true, std::nullopt},
        {"big.bin", 1024 * MiB + 1, true, "oversize"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(local_only_gate(c.path, c.size, c.cloud), c.reason) << c.path << " " << c.size;
}

TEST(Gates, StagingFilter) {
    TempDir dir;
    fs::create_directories(dir.path() / "v");
    test::write_text(dir.path() / "v/pyvenv.cfg", "");
    test::write_text(dir.path() / "big.bin", std::string(1'048'577, 'x'));
    test::write_text(dir.path() / "big.md", std::string(1'048'577, 'x'));
    EXPECT_TRUE(kept_out_of_repository(dir.path(), "big.bin"));
    EXPECT_FALSE(kept_out_of_repository(dir.path(), "big.md"));
    EXPECT_TRUE(kept_out_of_repository(dir.path(), "v\\lib.py"));
    EXPECT_TRUE(kept_out_of_repository(std::nullopt, ".env"));
    EXPECT_FALSE(kept_out_of_repository(std::nullopt, "big.bin"));
}

TEST(Gates, FirstComponentAndFolders) {
    EXPECT_EQ(first_path_component("alpha/beta.md"), "alpha");
    EXPECT_EQ(first_path_component("alpha\\beta.md"), "alpha");
    EXPECT_EQ(first_path_component(""), std::nullopt);
    EXPECT_EQ(first_path_component("/x"), "/");
    EXPECT_EQ(first_path_component("\xff/x"), std::nullopt);

    std::vector<std::string> dirs{"Design"};
    for (auto p : {"Design", "Design/a.md", "/Design/a.md"}) EXPECT_TRUE(is_under_any_dir(p, dirs));
    for (auto p : {"Designs/a.md", "design/a.md"}) EXPECT_FALSE(is_under_any_dir(p, dirs));
}

TEST(Gates, HeldPathsAndRegularFiles) {
    HeldPaths held;
    auto a = Uuid::v4();
    held.hold(a, "x.md");
    EXPECT_TRUE(held.is_held(a, "x.md"));
    EXPECT_FALSE(held.is_held(a, "X.md"));
    EXPECT_FALSE(held.is_held(Uuid::v4(), "x.md"));
    held.release(a, "x.md");
    EXPECT_FALSE(held.is_held(a, "x.md"));

    TempDir dir;
    test::write_text(dir.path() / "f", "");
    fs::create_symlink(dir.path() / "f", dir.path() / "l");
    EXPECT_TRUE(watcher::is_regular_file(dir.path() / "f"));
    EXPECT_FALSE(watcher::is_regular_file(dir.path() / "l"));
    EXPECT_FALSE(watcher::is_regular_file(dir.path()));
    EXPECT_FALSE(watcher::is_regular_file(dir.path() / "gone"));
    ASSERT_EQ(::mkfifo((dir.path() / "pipe").c_str(), 0600), 0);
    EXPECT_FALSE(watcher::is_regular_file(dir.path() / "pipe"));
}

}  // namespace
}  // namespace halvo::watcher
