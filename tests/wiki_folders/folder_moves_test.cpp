// Folder renames and moves inside a Space against a real repository and the real server: rows,
// tree keys, commits and relative links follow; renames never replace; walks survive link loops.
#include <algorithm>

#include "folders_fixture.hpp"
#include "wiki/folder_moves.hpp"

namespace halvo::wiki::testing {
namespace {

using dispatch::testing::err;
using dispatch::testing::ok;

class FolderMoves : public FoldersFixture {
  protected:
    json rename(const std::string& from, const std::string& to) {
        auto a = cmd("rename_folder", with(space, {{"fromDir", from}, {"toDir", to}}));
        return json{{"ok", a.ok}, {"body", a.body}};
    }
    std::vector<std::string> tree_keys() {
        std::vector<std::string> keys;
        for (const auto& r :
             pool().query("select item_key from tree_order where project_id = $1 order by item_key",
                          {space.id}))
            keys.push_back(r.text("item_key"));
        return keys;
    }
};

TEST_F(FolderMoves, ARenameCarriesRowsKeysCommitAndRelativeLinks) {
    put(space, {{"notes/a.md", "---\nid: A\n---\n![p](../assets/p.png) [[notes/sub/b]]\n"},
                {"notes/sub/b.md", "---\nid: B\n---\nb\n"},
                {"notes/img.bin", "bytes"},
                {"assets/p.png", "png"},
                {"l.md", "---\nid: L\n---\n[[notes/sub/b]]\n"}});
    pool().execute(
        "insert into tree_order (project_id, item_key, position) values ($1, 'dir:notes', 0), "
        "($1, 'file:notes/img.bin', 1), ($1, 'doc:A', 2)",
        {space.id});

    EXPECT_EQ(rename("/notes/", "archive/notes2"), (json{{"ok", true}, {"body", "null"}}));
    EXPECT_FALSE(fs::exists(folder(space) / "notes"));
    EXPECT_EQ(read(space, "archive/notes2/a.md"),
              "---\nid: A\n---\n![p](../../assets/p.png) [[notes/sub/b]]\n");
    EXPECT_TRUE(has_row(space, "archive/notes2/sub/b.md"));
    EXPECT_FALSE(has_row(space, "notes/sub/b.md"));
    EXPECT_EQ(tree_keys(), (std::vector<std::string>{"dir:archive/notes2", "doc:A",
                                                     "file:archive/notes2/img.bin"}));
    EXPECT_NE(log(space).find("halvo: rename dir notes -> archive/notes2"), std::string::npos);
    EXPECT_EQ(run("git -C '" + folder(space).string() + "' status --porcelain"), "");
}

TEST_F(FolderMoves, RenameRefusalsAndCleanTargets) {
    fs::create_directories(folder(space) / "a");
    fs::create_directories(folder(space) / "b");
    // Equal after normalising: done without even looking the Space up.
    EXPECT_EQ(cmd("rename_folder",
                  {{"projectId", Uuid::v4().hyphenated()}, {"fromDir", "a"}, {"toDir", "/a/"}}),
              ok("null"));
    EXPECT_EQ(rename("", "x"), (json{{"ok", false}, {"body", "path must not be empty: \"\""}}));
    EXPECT_EQ(rename("gone", "x"),
              (json{{"ok", false}, {"body", "source folder does not exist: gone"}}));
    EXPECT_EQ(rename("a", "b"), (json{{"ok", false}, {"body", "something already exists at b"}}));
    // A reserved device name and a trailing dot are cleaned before the checks and the rename.
    EXPECT_EQ(rename("a", "con/x."), (json{{"ok", true}, {"body", "null"}}));
    EXPECT_TRUE(fs::is_directory(folder(space) / "con-1/x"));
}

TEST_F(FolderMoves, ACaseOnlyRenameGoesThroughATemporaryNameAndNeverReplaces) {
    put(space, {{"Notes/a.md", "---\nid: A\n---\na\n"}});
    EXPECT_EQ(rename("Notes", "notes"), (json{{"ok", true}, {"body", "null"}}));
    EXPECT_TRUE(fs::is_directory(folder(space) / "notes"));
    EXPECT_FALSE(fs::exists(folder(space) / "Notes"));
    for (const auto& e : fs::directory_iterator(folder(space)))
        EXPECT_EQ(e.path().filename().string().find(".rename-"), std::string::npos);
    EXPECT_TRUE(has_row(space, "notes/a.md"));

    // Both spellings present (a case-sensitive disk): the existing folder is never replaced, and
    // the moved one keeps its own name.
    fs::create_directories(folder(space) / "Notes");
    test::write_text(folder(space) / "Notes/keep.txt", "k");
    fs::remove(folder(space) / "notes/a.md");
    auto answer = rename("Notes", "notes");
    EXPECT_EQ(answer["ok"], false) << answer;
    EXPECT_EQ(read(space, "Notes/keep.txt"), "k");
    EXPECT_TRUE(fs::is_directory(folder(space) / "notes"));
    for (const auto& e : fs::directory_iterator(folder(space)))
        EXPECT_EQ(e.path().filename().string().find(".rename-"), std::string::npos);
}

TEST_F(FolderMoves, AFolderIsNeverRenamedThroughALinkOutOfTheSpace) {
    test::TempDir outside{"halvo-outside"};
    put(space, {{"a/x.md", "---\nid: X\n---\nx\n"}});
    fs::create_directory_symlink(outside.path(), folder(space) / "ln");
    EXPECT_EQ(rename("a", "ln/a")["ok"], false);
    EXPECT_TRUE(fs::exists(folder(space) / "a/x.md"));
    EXPECT_FALSE(fs::exists(outside / "a"));
    EXPECT_THROW(move_folder(default_doc_services(), pool(), space.id, "a", "ln/b"), Error);
    EXPECT_TRUE(fs::exists(folder(space) / "a/x.md"));
    EXPECT_FALSE(fs::exists(outside / "b"));
    // Nor is a folder behind a link pulled into the Space.
    fs::create_directories(outside / "theirs");
    EXPECT_EQ(rename("ln/theirs", "mine")["ok"], false);
    EXPECT_TRUE(fs::is_directory(outside / "theirs"));
    EXPECT_FALSE(fs::exists(folder(space) / "mine"));
}

TEST_F(FolderMoves, MoveFolderRepointsFileByFileAndKeepsPathKeys) {
    put(space, {{"p/a.md", "---\nid: A\n---\n![i](img/x.png)\n"},
                {"p/img/x.png", "png"},
                {"l.md", "---\nid: L\n---\n[[p/a]]\n"}});
    pool().execute(
        "insert into tree_order (project_id, item_key, position) values ($1, 'dir:p', 0)",
        {space.id});
    const auto svc = default_doc_services();
    move_folder(svc, pool(), space.id, "gone", "q");  // a missing source: nothing to do
    move_folder(svc, pool(), space.id, "p", "deep/q");
    EXPECT_EQ(read(space, "deep/q/a.md"), "---\nid: A\n---\n![i](img/x.png)\n");
    EXPECT_EQ(read(space, "l.md"), "---\nid: L\n---\n[[deep/q/a]]\n");
    EXPECT_TRUE(has_row(space, "deep/q/img/x.png"));
    EXPECT_FALSE(has_row(space, "p/a.md"));
    EXPECT_EQ(pool().query_one("select rel_path from pages where doc_id = 'A'").text("rel_path"),
              "deep/q/a.md");
    EXPECT_EQ(tree_keys(), std::vector<std::string>{"dir:p"});
    fs::create_directories(folder(space) / "r");
    try {
        move_folder(svc, pool(), space.id, "deep", "r");
        ADD_FAILURE() << "moved onto an existing folder";
    } catch (const Error& e) {
        EXPECT_EQ(e.outermost(), "a folder named \"r\" already exists in this space");
    }
    EXPECT_TRUE(fs::exists(folder(space) / "deep/q/a.md"));
}

TEST_F(FolderMoves, TheFileWalkSkipsGitAndSurvivesALinkLoop) {
    test::write_text(folder(space) / "w/a.txt", "a");
    test::write_text(folder(space) / "w/sub/b.txt", "b");
    test::write_text(folder(space) / "w/sub/.git/config", "x");
    fs::create_directory_symlink(folder(space) / "w", folder(space) / "w/sub/loop");
    std::vector<std::string> files;
    collect_files_under(folder(space) / "w", folder(space), files);
    std::sort(files.begin(), files.end());
    EXPECT_EQ(files, (std::vector<std::string>{"w/a.txt", "w/sub/b.txt"}));

    for (int i = 0; i < 45; ++i)
        fs::create_directories(folder(space) / "many" / ("d" + std::to_string(100 + i)));
    auto names = list_parent_subfolders(folder(space) / "many" / "d100");
    EXPECT_EQ(names.size(), 40u);
    EXPECT_TRUE(std::is_sorted(names.begin(), names.end()));
}

}  // namespace
}  // namespace halvo::wiki::testing
