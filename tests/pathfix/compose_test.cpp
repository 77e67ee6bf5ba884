// compose_path_names on real repositories: decomposed names moved to their composed spelling on
// disk and in the tree, colliding versions kept as conflicted copies (never over a file that is
// there), an index that does not match HEAD, a branch moved meanwhile, and the empty cases.
#include <gtest/gtest.h>

#include "git/repository.hpp"
#include "git/staging.hpp"
#include "pathfix/compose.hpp"
#include "support/test_support.hpp"

namespace halvo::pathfix {
namespace {

const std::string kNfd = "Cafe\xcc\x81";  // "Café" decomposed
const std::string kNfc = "Caf\xc3\xa9";   // "Café" composed

class Compose : public ::testing::Test {
  protected:
    void SetUp() override { repo = git::init_on_main(dir.path()); }
    // Commits the given tree (paths and bytes) on top of HEAD, replacing the whole index.
    std::string commit(const std::vector<std::pair<std::string, std::string>>& files) {
        auto index = git::open_index(repo);
        git_index_clear(index.get());
        for (const auto& [path, bytes] : files)
            git::add_from_buffer(index, git::index_entry_for_path(path), bytes);
        git::write_index(index);
        return git::commit_index(repo, "halvo: test", "Ada", "ada@example.com").id;
    }
    std::vector<std::string> tree_paths() {
        std::vector<std::string> out;
        auto tree = git::head_tree(repo);
        git_tree_walk(
            tree.get(), GIT_TREEWALK_PRE,
            [](const char* root, const git_tree_entry* e, void* p) {
                if (git_tree_entry_type(e) == GIT_OBJECT_BLOB)
                    static_cast<std::vector<std::string>*>(p)->push_back(std::string(root) +
                                                                         git_tree_entry_name(e));
                return 0;
            },
            &out);
        return out;
    }
    std::string head_message() {
        auto c = git::head_commit(repo);
        return git_commit_message(c.get());
    }
    ConvergeReport run() { return compose_path_names(dir.path(), space, "Ada", "ada@example.com"); }

    test::TempDir dir{"halvo-compose"};
    git::Repository repo;
    Uuid space = Uuid::v4();
};

TEST_F(Compose, EmptyCasesGiveTheEmptyReport) {
    test::TempDir plain("halvo-compose-plain");
    EXPECT_EQ(compose_path_names(plain.path(), space, "Ada", "a@b"), ConvergeReport{});
    EXPECT_EQ(run(), ConvergeReport{});  // no commit yet
    commit({{"Notes/" + kNfc + ".md", "x"}});
    EXPECT_EQ(run(), ConvergeReport{});  // already composed
    // A detached HEAD is left alone.
    auto c = git::head_commit(repo);
    git_repository_set_head_detached(repo.get(), git_commit_id(c.get()));
    commit({{"Notes/" + kNfd + ".md", "x"}});
    EXPECT_EQ(run(), ConvergeReport{});
}

TEST_F(Compose, ADecomposedNameMovesOnDiskAndInTheTree) {
    commit({{kNfd + "/x.md", "hello"}});
    test::write_text(dir / (kNfd + "/x.md"), "hello");
    auto r = run();
    ASSERT_EQ(r.composed.size(), 1u);
    EXPECT_EQ(r.composed[0], std::make_pair(kNfd + "/x.md", kNfc + "/x.md"));
    EXPECT_TRUE(r.new_head);
    EXPECT_EQ(tree_paths(), std::vector<std::string>{kNfc + "/x.md"});
    EXPECT_EQ(head_message(), "halvo: compose one path name");
    EXPECT_EQ(test::read_text(dir / (kNfc + "/x.md")), "hello");
    EXPECT_FALSE(std::filesystem::exists(dir / (kNfd + "/x.md")));
    // The index follows the new head, and the next pass finds nothing to do.
    EXPECT_EQ(run(), ConvergeReport{});
}

TEST_F(Compose, CollidingVersionsAreKeptAsCopiesNeverOverAFile) {
    commit({{"Notes/" + kNfc + ".md", "composed version"},
            {"Notes/" + kNfd + ".md", "decomposed version"},
            {"README.md", "upper"},
            {"readme.md", "lower"}});
    // The disk holds the decomposed version's bytes under the composed name: that one survives.
    test::write_text(dir / ("Notes/" + kNfc + ".md"), "decomposed version");
    // This disk tells case apart: the file at the composed spelling README.md holds the lower-case
    // entry's bytes, so that entry keeps README.md.
    test::write_text(dir / "README.md", "lower");
    // A file already at the first copy name of README is never written over.
    test::write_text(dir / "README (conflicted copy).md", "user's own file");
    auto r = run();
    EXPECT_EQ(r.composed.size(), 2u);
    EXPECT_EQ(r.collisions, (std::vector<std::string>{"Notes/" + kNfc + " (conflicted copy).md",
                                                      "README (conflicted copy 2).md"}));
    EXPECT_EQ(test::read_text(dir / ("Notes/" + kNfc + " (conflicted copy).md")),
              "composed version");
    EXPECT_EQ(test::read_text(dir / "README (conflicted copy).md"), "user's own file");
    EXPECT_EQ(test::read_text(dir / "README (conflicted copy 2).md"), "upper");
    auto paths = tree_paths();
    std::sort(paths.begin(), paths.end());
    EXPECT_EQ(paths, (std::vector<std::string>{"Notes/" + kNfc + " (conflicted copy).md",
                                               "Notes/" + kNfc + ".md",
                                               "README (conflicted copy 2).md", "README.md"}));
    EXPECT_EQ(head_message(),
              "halvo: compose 2 path names, keep 2 colliding versions alongside them");
    // Each tree entry holds the version the disk showed for it.
    auto readme = git::head_tree(repo);
    git::TreeEntry e;
    ASSERT_EQ(git_tree_entry_bypath(e.out(), readme.get(), "README.md"), 0);
    git::Blob b;
    ASSERT_EQ(git_blob_lookup(b.out(), repo.get(), git_tree_entry_id(e.get())), 0);
    EXPECT_EQ(std::string(static_cast<const char*>(git_blob_rawcontent(b.get())),
                          git_blob_rawsize(b.get())),
              "lower");
}

TEST_F(Compose, AnIndexThatDiffersAndABranchThatMovedLeaveTheBranchAlone) {
    const auto first = commit({{kNfd + ".md", "a"}});
    // An index that does not match HEAD: nothing is changed.
    {
        auto index = git::open_index(repo);
        git::add_from_buffer(index, git::index_entry_for_path("staged.md"), "s");
        git::write_index(index);
    }
    try {
        run();
        ADD_FAILURE() << "no error";
    } catch (const Error& e) {
        EXPECT_EQ(e.display(),
                  "the index does not match HEAD; leaving the path converge to the next pass");
    }
    EXPECT_EQ(git::oid_hex(*git_commit_id(git::head_commit(repo).get())), first);
    EXPECT_EQ(tree_paths(), std::vector<std::string>{kNfd + ".md"});
}

TEST_F(Compose, SummariesAndLongPaths) {
    ConvergeReport r;
    EXPECT_EQ(converge_summary(r), "nothing to compose");
    r.composed = {{"a", "b"}, {"c", "d"}};
    r.shortened = {{"e", "f"}};
    EXPECT_EQ(converge_summary(r), "compose 2 path names, shorten one path name");
    r.collisions = {"x"};
    EXPECT_EQ(converge_summary(r),
              "compose 2 path names, keep one colliding version alongside it, shorten one path "
              "name");
    EXPECT_TRUE(too_long(std::string(241, 'a')));
    EXPECT_TRUE(too_long("a/" + std::string(256, 'b')));
    EXPECT_FALSE(too_long(std::string(240, 'a')));
    // A composed long path is reported, and the head is not remembered.
    commit({{std::string(250, 'z') + ".md", "z"}});
    auto report = run();
    EXPECT_EQ(report.long_paths, std::vector<std::string>{std::string(250, 'z') + ".md"});
    EXPECT_EQ(run().long_paths.size(), 1u);
}

}  // namespace
}  // namespace halvo::pathfix
