// Deleted documents from a real Space history (commits with set times) and the restore of a file
// from a commit: listing rules, restore through the dispatcher, and a restore kept out of links.
#include "wiki/deleted_docs.hpp"
#include "folders_fixture.hpp"

namespace halvo::wiki::testing {
namespace {

using dispatch::testing::err;
using dispatch::testing::ok;

class DeletedDocs : public FoldersFixture {
  protected:
    // Commits the whole folder at the given time (seconds since 1970) and answers the commit id.
    std::string commit_at(const spaces::Project& p, long when) {
        const auto d = folder(p).string();
        const auto date = "@" + std::to_string(when) + " +0000";
        run("cd '" + d + "' && git add -A && GIT_AUTHOR_DATE='" + date + "' GIT_COMMITTER_DATE='" +
            date + "' git -c user.name=T -c user.email=t@t commit -q -m c" + std::to_string(when));
        return run("git -C '" + d + "' rev-parse HEAD").substr(0, 40);
    }
    void write(const std::string& rel, const std::string& text) {
        fs::create_directories((folder(space) / rel).parent_path());
        test::write_text(folder(space) / rel, text);
    }
    void remove(const std::string& rel) { fs::remove(folder(space) / rel); }
};

TEST_F(DeletedDocs, TheHistoryListsEachDeletedDocumentOnceNewestFirst) {
    write("a.md", "---\nid: A\ntitle: Alpha\n---\nfirst\n");
    write("b.md", "---\nid: B\n---\nb\n");
    write("img.png", "png");
    write("x.MD", "upper");
    write(".halvo/h.md", "tool");
    write("r.md", "no front matter\n");
    write("m.md", "---\nid: M\n---\nm\n");
    write("z.md", "z\n");
    commit_at(space, 1000);
    for (auto rel : {"a.md", "img.png", "x.MD", ".halvo/h.md", "z.md"}) remove(rel);
    commit_at(space, 2000);
    write("a.md", "---\nid: A\ntitle: Alpha\n---\nsecond\n");
    write("z.md", "---\nid: Z\n---\nz again\n");
    fs::rename(folder(space) / "r.md", folder(space) / "r2.md");
    fs::rename(folder(space) / "m.md", folder(space) / "m2.md");
    const auto c3 = commit_at(space, 3000);
    remove("a.md");
    remove("b.md");
    commit_at(space, 4000);
    // The renamed document with an id is still a page of the Space: moved, not deleted.
    vault::index_files(pool(), space.id, folder(space),
                       {{"m2.md", "---\nid: M\n---\nm\n", std::nullopt}}, "c0");

    const auto c2 = run("git -C '" + folder(space).string() + "' rev-parse HEAD~2").substr(0, 40);
    const json expected = json::array({{{"rel_path", "a.md"},
                                        {"title", "Alpha"},
                                        {"doc_id", "A"},
                                        {"deleted_at", 4000},
                                        {"restore_sha", c3}},
                                       {{"rel_path", "b.md"},
                                        {"title", nullptr},
                                        {"doc_id", "B"},
                                        {"deleted_at", 4000},
                                        {"restore_sha", c3}},
                                       {{"rel_path", "r.md"},
                                        {"title", nullptr},
                                        {"doc_id", nullptr},
                                        {"deleted_at", 3000},
                                        {"restore_sha", c2}}});
    auto listed = cmd("list_deleted_docs", with(space, {}));
    ASSERT_TRUE(listed.ok) << listed.body;
    EXPECT_EQ(json::parse(listed.body), expected);
    EXPECT_EQ(listed.body.find("\"rel_path\""), 2u);

    // Restored from its entry: back at its old path with its old content, committed, indexed,
    // and off the list.
    EXPECT_EQ(cmd("file_restore", with(space, {{"relPath", "a.md"}, {"sha", c3}})), ok("null"));
    EXPECT_EQ(read(space, "a.md"), "---\nid: A\ntitle: Alpha\n---\nsecond\n");
    EXPECT_TRUE(has_row(space, "a.md"));
    EXPECT_EQ(run("git -C '" + folder(space).string() + "' status --porcelain a.md"), "");
    listed = cmd("list_deleted_docs", with(space, {}));
    EXPECT_EQ(json::parse(listed.body).size(), 2u);
    EXPECT_EQ(listed.body.find("a.md"), std::string::npos);

    // An existing file takes the older version.
    EXPECT_EQ(cmd("file_restore", with(space, {{"relPath", "/a.md"}, {"sha", c3}})), ok("null"));
    write("z.md", "---\nid: Z\n---\nchanged\n");
    EXPECT_EQ(cmd("file_restore", with(space, {{"relPath", "z.md"}, {"sha", c3}})), ok("null"));
    EXPECT_EQ(read(space, "z.md"), "---\nid: Z\n---\nz again\n");
}

TEST_F(DeletedDocs, RestoreRefusalsAndRawBytes) {
    write("d/bin.md", std::string("\xff\xfe raw\n", 7));
    write("d/keep.md", "k\n");
    const auto c = commit_at(space, 1000);
    remove("d/bin.md");
    commit_at(space, 2000);

    EXPECT_EQ(cmd("file_restore", with(space, {{"relPath", "d/bin.md"}, {"sha", c}})), ok("null"));
    EXPECT_EQ(read(space, "d/bin.md"), std::string("\xff\xfe raw\n", 7));

    EXPECT_EQ(cmd("file_restore", with(space, {{"relPath", "d"}, {"sha", c}})),
              err("path is not a file in the commit"));
    EXPECT_EQ(cmd("file_restore", with(space, {{"relPath", "nope.md"}, {"sha", c}})),
              err("version not found for this file"));
    EXPECT_EQ(cmd("file_restore", with(space, {{"relPath", "d/keep.md"}, {"sha", "zz"}})),
              err("invalid sha"));
    EXPECT_EQ(
        cmd("file_restore", with(space, {{"relPath", "d/keep.md"}, {"sha", std::string(40, 'a')}}))
            .ok,
        false);
    EXPECT_EQ(cmd("file_restore", with(space, {{"relPath", "/"}, {"sha", c}})),
              err("path must not be empty: \"/\""));
    EXPECT_EQ(cmd("file_restore", with(space, {{"relPath", "../x"}, {"sha", c}})),
              err("invalid path: \"../x\""));
    EXPECT_FALSE(cmd("file_restore", with(space, {{"relPath", "d/keep.md"}})).ok);

    // No repository: "open the project repo"; an empty history lists nothing.
    auto bare = add_space("bare");
    fs::remove_all(folder(bare) / ".git");
    EXPECT_EQ(cmd("list_deleted_docs", with(bare, {})), err("open the project repo"));
    fs::remove_all(folder(bare));
    git::init_on_main(folder(bare));
    EXPECT_EQ(cmd("list_deleted_docs", with(bare, {})), ok("[]"));
}

TEST_F(DeletedDocs, ARestoreNeverWritesThroughALink) {
    write("d/a.md", "old\n");
    const auto c = commit_at(space, 1000);
    fs::remove_all(folder(space) / "d");
    commit_at(space, 2000);
    test::TempDir outside{"halvo-outside"};
    fs::create_directory_symlink(outside.path(), folder(space) / "d");

    EXPECT_FALSE(cmd("file_restore", with(space, {{"relPath", "d/a.md"}, {"sha", c}})).ok);
    EXPECT_FALSE(fs::exists(outside / "a.md"));
    EXPECT_TRUE(fs::is_symlink(folder(space) / "d"));
}

}  // namespace
}  // namespace halvo::wiki::testing
