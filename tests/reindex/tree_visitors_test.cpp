// The tree visitors on a real repository: tracked files missing on disk beside linked prefixes,
// unportable names, offloaded-file pointers, files absent from another tree by key, vanished files
// counted once per key, and the mass-delete sample's cap of 200.
#include <gtest/gtest.h>
#include <unistd.h>

#include "git/repository.hpp"
#include "git/staging.hpp"
#include "reindex/tree_visitors.hpp"
#include "support/test_support.hpp"

namespace halvo::reindex {
namespace {

const std::string kPointer = "kaddis-blob v1\nsha256 " + std::string(64, 'a') + "\nsize 12345\n";

class Visitors : public ::testing::Test {
  protected:
    void SetUp() override { repo = git::init_on_main(dir.path()); }
    git::Tree tree_of(const std::vector<std::pair<std::string, std::string>>& files) {
        auto index = git::open_index(repo);
        git_index_clear(index.get());
        for (const auto& [path, bytes] : files)
            git::add_from_buffer(index, git::index_entry_for_path(path), bytes);
        auto id = git::write_tree(repo, index);
        git::Tree t;
        git_tree_lookup(t.out(), repo.get(), &id);
        return t;
    }
    test::TempDir dir{"halvo-visitors"};
    git::Repository repo;
};

TEST_F(Visitors, MissingTrackedFilesAndLinkedPrefixes) {
    tree_of({{"docs/a.md", "a"},
             {"docs/b.md", "b"},
             {"docs/env/pyvenv.cfg", "x"},
             {"docs/env/lib.md", "x"},
             {"docs/~$lock.docx", "x"},
             {"linked/c.md", "c"},
             {"top.md", "t"},
             {"gone/d.md", "d"}});
    git::write_index(git::open_index(repo));
    git::commit_index(repo, "halvo: t", "Ada", "ada@example.com");
    std::filesystem::create_directories(dir / "docs");
    test::write_text(dir / "docs/a.md", "a");
    std::filesystem::create_directories(dir / "elsewhere");
    ASSERT_EQ(::symlink((dir / "elsewhere").c_str(), (dir / "linked").c_str()), 0);
    std::atomic<std::uint64_t> examined{0};
    auto r = find_missing_tracked_files(dir.path(), {"docs", "linked", "top.md", "gone/d.md", "no"},
                                        examined);
    EXPECT_EQ(r.missing, (std::vector<std::string>{"docs/b.md", "top.md", "gone/d.md"}));
    EXPECT_EQ(r.linked_prefixes, std::set<std::string>{"linked"});
    EXPECT_EQ(examined.load(), 6u);
}

TEST_F(Visitors, NamesPointersAbsentAndVanishedFiles) {
    auto t = tree_of({{"Notes/Cafe\xcc\x81.md", "n"},
                      {"notes/con.md", "c"},
                      {"blobs/big.bin", kPointer},
                      {"blobs/small.txt", "plain"},
                      {"only-here.md", "o"},
                      {"README.md", "r"}});
    EXPECT_EQ(unportable_paths(t.get()), std::vector<std::string>{"notes/con.md"});
    auto pointers = pointer_files(repo.get(), t.get());
    ASSERT_EQ(pointers.size(), 1u);
    EXPECT_EQ(pointers[0].path, "blobs/big.bin");
    EXPECT_EQ(pointers[0].size, 12345u);
    auto sub = tree_of({{"big.bin", kPointer}, {"x.txt", "x"}});
    EXPECT_EQ(folder_pointers(repo.get(), sub.get(), "blobs"),
              (std::vector<std::pair<std::string, std::string>>{{"blobs/big.bin", kPointer}}));

    auto other = tree_of({{"notes/caf\xc3\xa9.md", "n"},
                          {"readme.md", "r"},
                          {"notes/CON.md", "c"},
                          {"blobs/big.bin", kPointer},
                          {"blobs/small.txt", "p"}});
    EXPECT_EQ(absent_files(repo.get(), t.get(), other.get()),
              std::vector<std::string>{"only-here.md"});
    auto vanished = vanished_files(repo.get(), t.get(), {"readme.md"}, {"blobs/big.bin"});
    std::vector<std::string> names;
    for (auto& [p, flag] : vanished) names.push_back(p);
    // In tree order (names in byte order: upper case first).
    EXPECT_EQ(names, (std::vector<std::string>{"Notes/Caf\xc3\xa9.md", "blobs/small.txt",
                                               "notes/con.md", "only-here.md"}));
}

TEST_F(Visitors, TheMassDeleteSampleHoldsTheFirst200) {
    std::vector<std::pair<std::string, std::string>> files;
    for (int i = 0; i < 250; ++i) files.emplace_back("f/" + std::to_string(1000 + i) + ".md", "x");
    auto t = tree_of(files);
    auto sample = missing_on_disk(repo.get(), t.get(), dir.path(), {t.get()});
    ASSERT_EQ(sample.size(), 200u);
    EXPECT_EQ(sample.front(), "f/1000.md");
    EXPECT_EQ(sample.back(), "f/1199.md");
    auto empty = tree_of({});
    EXPECT_TRUE(missing_on_disk(repo.get(), t.get(), dir.path(), {empty.get()}).empty());
    EXPECT_TRUE(unportable_paths(empty.get()).empty());
}

}  // namespace
}  // namespace halvo::reindex
