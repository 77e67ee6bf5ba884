// The tree gates without a database: names Windows can hold, the link probe of a Space folder,
// Python environment folders and the key-insensitive lookup in a real repository's tree.
#include <gtest/gtest.h>
#include <unistd.h>

#include "git/repository.hpp"
#include "git/staging.hpp"
#include "reindex/tree_gates.hpp"
#include "support/test_support.hpp"

namespace halvo::reindex {
namespace {

TEST(TreeGates, PortableNames) {
    for (const char* bad : {"", "Con.md", "AUX", "lpt9.txt", "nul.tar.gz", "name.", "name ", "a:b",
                            "a?b", "a|b", "a\"b", "a*b", "a<b", "a\x01z", "a\xc2\x85z"})
        EXPECT_FALSE(is_portable_name(bad)) << bad;
    for (const char* good : {"console.md", "com0.md", ".env", ".gitignore", "lpt10.txt", "a\\b",
                             "caf\xc3\xa9.md", "con-1.md"})
        EXPECT_TRUE(is_portable_name(good)) << good;
}

TEST(TreeGates, LinkedPrefixIsTheFirstLinkOnThePath) {
    test::TempDir dir("halvo-probe");
    std::filesystem::create_directories(dir / "a/b");
    std::filesystem::create_directories(dir / "real");
    ASSERT_EQ(::symlink((dir / "real").c_str(), (dir / "a/link").c_str()), 0);
    SymlinkProbe probe(dir.path());
    EXPECT_EQ(probe.linked_prefix_of("a/link/x/y.md"), "a/link");
    EXPECT_EQ(probe.linked_prefix_of("a/link"), "a/link");
    EXPECT_EQ(probe.linked_prefix_of("a/b"), std::nullopt);
    EXPECT_EQ(probe.linked_prefix_of("a/missing/link/x"), std::nullopt);
    // The answer is remembered: a link replaced by a folder is still reported by this probe.
    std::filesystem::remove(dir / "a/link");
    EXPECT_EQ(probe.linked_prefix_of("a/link/z.md"), "a/link");
}

class TreeFixture : public ::testing::Test {
  protected:
    void SetUp() override {
        repo = git::init_on_main(dir.path());
        index = git::open_index(repo);
    }
    void stage(const std::string& path, const std::string& bytes) {
        git::add_from_buffer(index, git::index_entry_for_path(path), bytes);
    }
    git::Tree tree() {
        auto id = git::write_tree(repo, index);
        git::Tree t;
        git_tree_lookup(t.out(), repo.get(), &id);
        return t;
    }
    test::TempDir dir{"halvo-tree"};
    git::Repository repo;
    git::Index index;
};

TEST_F(TreeFixture, PythonEnvironmentsAndKeyLookup) {
    stage("env/pyvenv.cfg", "home = /usr\n");
    stage("conda/conda-meta/history", "x\n");
    stage("notpy/pyvenv.cfg/inner.txt", "a folder of that name is no marker\n");
    stage("Notes/Cafe\xcc\x81.md", "decomposed\n");
    auto t = tree();
    auto entry = [&](const char* name) { return git_tree_entry_byname(t.get(), name); };
    EXPECT_TRUE(is_python_env_tree(repo.get(), entry("env")));
    EXPECT_TRUE(is_python_env_tree(repo.get(), entry("conda")));
    EXPECT_FALSE(is_python_env_tree(repo.get(), entry("notpy")));
    EXPECT_FALSE(is_python_env_tree(repo.get(), entry("Notes")));

    auto hit = tree_entry_by_key(repo.get(), t.get(), "notes/caf\xc3\xa9.md");
    ASSERT_TRUE(hit);
    EXPECT_STREQ(git_tree_entry_name(hit.get()), "Cafe\xcc\x81.md");
    EXPECT_FALSE(tree_entry_by_key(repo.get(), t.get(), "notes/cafe.md"));
    EXPECT_FALSE(tree_entry_by_key(repo.get(), t.get(), "env/pyvenv.cfg/x"));
}

TEST_F(TreeFixture, PathTakenInPlan) {
    stage("Notes/Caf\xc3\xa9.md", "in the tree\n");
    auto t = tree();
    // The merge's index (in memory): one clean entry, and one path only at a conflict stage.
    git::Index merge_index;
    ASSERT_EQ(git_index_new(merge_index.out()), 0);
    auto entry_of = [&](const char* path, std::string_view bytes) {
        git_index_entry e{};
        e.mode = GIT_FILEMODE_BLOB;
        e.path = path;
        git_blob_create_from_buffer(&e.id, repo.get(), bytes.data(), bytes.size());
        return e;
    };
    auto clean = entry_of("staged/clean.md", "x\n");
    ASSERT_EQ(git_index_add(merge_index.get(), &clean), 0);
    auto ours = entry_of("staged/conflict.md", "y\n");
    ASSERT_EQ(git_index_conflict_add(merge_index.get(), nullptr, &ours, nullptr), 0);
    const std::vector<std::string> planned{"planned/Copy.md"};
    const PathTakenInPlan taken(repo.get(), t.get(), merge_index.get(), &planned);
    struct Case {
        const char* path;
        bool taken;
    };
    for (const Case& c : {Case{"notes/cafe\xcc\x81.md", true},  // the tree, by path key
                          Case{"staged/clean.md", true}, Case{"Staged/clean.md", false},
                          Case{"staged/conflict.md", false}, Case{"planned/Copy.md", true},
                          Case{"planned/copy.md", false}, Case{"free.md", false}})
        EXPECT_EQ(taken(c.path), c.taken) << c.path;
}

}  // namespace
}  // namespace halvo::reindex
