// A table of file moves, folder moves with nested documents, collisions, split-aside folders and
// the symbolic-link roads of moves and deletes, each ending with a sound repository and no row
// naming a missing file.
#include <set>

#include "core/text.hpp"

#include "moves_fixture.hpp"
#include "path_moves/steps.hpp"
#include "vault/file_rows.hpp"
#include "vault/path_helpers.hpp"

namespace halvo::path_moves {
namespace {
namespace fs = std::filesystem;
using moves_test::PathMoves;
using moves_test::run;

class MoveCases : public PathMoves {
  protected:
    std::string ls_files(const spaces::Project& p) {
        return run("git -C '" + folder(p).string() + "' ls-files");
    }
    std::size_t commits(const spaces::Project& p) {
        const auto h = log(p);
        return static_cast<std::size_t>(std::count(h.begin(), h.end(), '\n'));
    }
    std::set<std::string> rows(const spaces::Project& p) {
        std::set<std::string> out;
        for (const auto& r : pool().query(
                 "select rel_path from files where project_id = $1 and rel_path <> '.keep'",
                 {p.id}))
            out.insert(r.text("rel_path"));
        return out;
    }
    std::string skipped(const spaces::Project& p) {
        auto text = platform::read_file(folder(p) / ".git/kaddis-skipped-links");
        return text.value_or("");
    }
};

TEST_F(MoveCases, FileMovesRetargetPathLinksAndKeepTheRepositorySound) {
    struct Case {
        const char* name;
        std::string old_path, new_path, link, expected_link;
    };
    // "{p}" stands for the case's own folder, so that the cases share one Space.
    const std::vector<Case> cases = {
        {"same folder", "n/a.md", "n/b.md", "[[{p}n/a]]", "[[{p}n/b]]"},
        {"across folders", "n/a.md", "m/deep/a.md", "[[{p}n/a|x]]", "[[{p}m/deep/a|x]]"},
        {"shortened target", "a/b/plan.md", "c/plan.md", "[[a/b/plan]] [[b/plan]]",
         "[[{p}c/plan]] [[{p}c/plan]]"},
        {"letter case only", "n/a.md", "n/A.md", "[[{p}n/a]]", "[[{p}n/A]]"},
        {"link in a fence", "n/a.md", "k/a.md", "```\n[[{p}n/a]]\n```", "```\n[[{p}n/a]]\n```"},
    };
    int i = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string id = "D" + std::to_string(i), linker = "l" + std::to_string(i) + ".md";
        const std::string prefix = "c" + std::to_string(i++) + "/";
        const std::string old_path = prefix + c.old_path, new_path = prefix + c.new_path;
        auto with_prefix = [&](const std::string& link) {
            return text::replace_all(link, "{p}", prefix);
        };
        put(space, {{old_path, "---\nid: " + id + "\n---\nbody\n"},
                    {linker, "---\nid: L" + id + "\n---\n" + with_prefix(c.link) + "\n"}});
        fs::create_directories((folder(space) / new_path).parent_path());
        fs::rename(folder(space) / old_path, folder(space) / new_path);
        apply_file_move(ctx(space), old_path, new_path);
        EXPECT_EQ(read(space, linker),
                  "---\nid: L" + id + "\n---\n" + with_prefix(c.expected_link) + "\n");
        EXPECT_EQ(
            pool().query_one("select rel_path from pages where doc_id = $1", {id}).text("rel_path"),
            new_path);
        EXPECT_EQ(rows(space).count(old_path), 0u);
        EXPECT_NE(ls_files(space).find(new_path + "\n"), std::string::npos);
        expect_consistent(space);
    }
}

TEST_F(MoveCases, ARenameRetargetsLinksInOtherSpacesButNotInOnesWhoseAccessWasLost) {
    auto lost = add_space("l");
    put(space, {{"notes/old.md", "---\nid: D\ntitle: Budget\n---\nd\n"}});
    put(other, {{"b.md", "---\nid: B\n---\n[[notes/old]] and [[old|label]]\n"}});
    put(lost, {{"c.md", "---\nid: C\n---\n[[notes/old]]\n"}});
    pool().execute(
        "update projects set access_lost_at = now(), access_lost_reason = 'no-access' where id = "
        "$1",
        {lost.id});
    const auto lost_log = log(lost);
    fs::rename(folder(space) / "notes/old.md", folder(space) / "notes/Budget.md");
    index_file_rename(ctx(space), "notes/old.md", "notes/Budget.md");
    EXPECT_EQ(read(other, "b.md"), "---\nid: B\n---\n[[Budget]] and [[Budget|label]]\n");
    EXPECT_NE(log(other).find("halvo: update b.md\tAnn"), std::string::npos);
    EXPECT_EQ(read(lost, "c.md"), "---\nid: C\n---\n[[notes/old]]\n");
    EXPECT_EQ(log(lost), lost_log);
    for (const auto* p : {&space, &other, &lost}) expect_consistent(*p);
}

TEST_F(MoveCases, AFolderMoveCarriesNestedDocumentsAndCollectionsAlong) {
    put(space, {{"notes/a.md", "---\nid: A\n---\n[[notes/sub/deep/c]]\n"},
                {"notes/sub/b.md", "---\nid: B\n---\nb\n"},
                {"notes/sub/deep/c.md", "---\nid: C\n---\n[[notes/a]]\n"},
                {"notes/tasks/_collection.yaml", "name: Tasks\n"},
                {"notes/tasks/records/t1.md", "---\nid: T1\n---\nt\n"},
                {"notes-2/x.md", "---\nid: X\n---\nx\n"}});
    pool().execute(
        "insert into tree_order (project_id, item_key, position) values ($1, 'dir:notes', 1), "
        "($1, 'coll:notes/tasks', 2), ($1, 'file:notes/sub/b.md', 3), ($1, 'dir:notes-2', 4)",
        {space.id});
    const auto before = commits(space);
    fs::create_directories(folder(space) / "archive");
    move_space_folder(ctx(space), "notes", "archive/notes");
    EXPECT_EQ(commits(space), before + 1);
    EXPECT_NE(log(space).find("halvo: rename dir notes -> archive/notes\tAnn"), std::string::npos);
    EXPECT_EQ(rows(space),
              (std::set<std::string>{"archive/notes/a.md", "archive/notes/sub/b.md",
                                     "archive/notes/sub/deep/c.md",
                                     "archive/notes/tasks/_collection.yaml",
                                     "archive/notes/tasks/records/t1.md", "notes-2/x.md"}));
    std::set<std::string> pages;
    for (const auto& r : pool().query("select rel_path from pages where project_id = $1 and "
                                      "rel_path like 'archive/%'",
                                      {space.id}))
        pages.insert(r.text("rel_path"));
    EXPECT_EQ(pages.size(), 4u);
    EXPECT_EQ(pool()
                  .query_one("select count(*) as n from collections where project_id = $1 and "
                             "rel_path = 'archive/notes/tasks'",
                             {space.id})
                  .int64("n"),
              1);
    EXPECT_EQ(pool()
                  .query_one("select count(*) as n from collections where project_id = $1 and "
                             "rel_path = 'notes/tasks'",
                             {space.id})
                  .int64("n"),
              0);
    std::set<std::string> keys;
    for (const auto& r :
         pool().query("select item_key from tree_order where project_id = $1", {space.id}))
        keys.insert(r.text("item_key"));
    EXPECT_EQ(keys, (std::set<std::string>{"dir:archive/notes", "coll:archive/notes/tasks",
                                           "file:archive/notes/sub/b.md", "dir:notes-2"}));
    expect_consistent(space);
}

TEST_F(MoveCases, AFolderWithPatternCharactersAndAccentsMovesOnlyWhatIsUnderIt) {
    // Unescaped, the folder's LIKE pattern would also match the sibling "50XY" + u-umlaut; the
    // accents make the character count differ from the byte count where each path is cut.
    put(space, {{"50%_\u00fc/k.md", "---\nid: K\n---\nk\n"},
                {"50%_\u00fc/s\u00e9/m.md", "---\nid: M\n---\nm\n"},
                {"50XY\u00fc/k.md", "---\nid: S\n---\ns\n"}});
    pool().execute(
        "insert into tree_order (project_id, item_key, position) values ($1, "
        "'dir:50%_\u00fc/s\u00e9', 1), ($1, 'file:50XY\u00fc/k.md', 2)",
        {space.id});
    move_space_folder(ctx(space), "50%_\u00fc", "\u00f1o");
    EXPECT_EQ(rows(space),
              (std::set<std::string>{"\u00f1o/k.md", "\u00f1o/s\u00e9/m.md", "50XY\u00fc/k.md"}));
    std::set<std::string> keys;
    for (const auto& r :
         pool().query("select item_key from tree_order where project_id = $1", {space.id}))
        keys.insert(r.text("item_key"));
    EXPECT_EQ(keys, (std::set<std::string>{"dir:\u00f1o/s\u00e9", "file:50XY\u00fc/k.md"}));
    EXPECT_EQ(pool().query_one("select rel_path from pages where doc_id = 'M'").text("rel_path"),
              "\u00f1o/s\u00e9/m.md");
    expect_consistent(space);
}

TEST_F(MoveCases, AMoveOntoAnExistingNameReplacesNothing) {
    put(space, {{"a/x.md", "---\nid: X\n---\nx\n"}, {"b/keep.md", "---\nid: K\n---\nkeep\n"}});
    const auto before = commits(space);
    // An existing folder, and an empty one (a plain rename would replace the empty one).
    fs::create_directories(folder(space) / "empty");
    for (const std::string target : {"b", "empty"}) {
        SCOPED_TRACE(target);
        try {
            move_space_folder(ctx(space), "a", target);
            FAIL() << "the move replaced " << target;
        } catch (const Error& e) {
            EXPECT_EQ(e.outermost(), "rename the folder a to " + target);
        }
        EXPECT_EQ(read(space, "a/x.md"), "---\nid: X\n---\nx\n");
        EXPECT_EQ(read(space, "b/keep.md"), "---\nid: K\n---\nkeep\n");
        EXPECT_EQ(commits(space), before);
        EXPECT_EQ(rows(space), (std::set<std::string>{"a/x.md", "b/keep.md"}));
    }
    try {
        move_space_folder(ctx(space), "missing", "elsewhere");
        FAIL();
    } catch (const Error& e) {
        EXPECT_EQ(e.outermost(), "the folder is not on this disk");
    }
    expect_consistent(space);
}

TEST_F(MoveCases, AFolderASplitSetAsideIsNotMoved) {
    pool().execute("update projects set space_kind = 'general' where id = $1", {space.id});
    space.space_kind = "general";
    put(space, {{"Design/a.md", "---\nid: A\n---\na\n"}});
    pool().execute(
        "insert into split_pending (workspace_id, general_id, dir, project_id, reason, detail, "
        "baseline_commit, removal_commit) values ($1, $2, 'Design', $3, 'r', 'd', 'b', 'c')",
        {workspace.id, space.id, Uuid::v4()});
    const auto before = commits(space);
    fs::rename(folder(space) / "Design", folder(space) / "Moved");
    move_folder_in_index(ctx(space), "Design", "Moved");
    EXPECT_EQ(commits(space), before);
    EXPECT_EQ(rows(space), (std::set<std::string>{"Design/a.md"}));
    EXPECT_EQ(ls_files(space), ".keep\nDesign/a.md\n");
}

TEST_F(MoveCases, LinksOnTheWayOfAMoveOrADeleteCommitNothing) {
    put(space, {{"real/a.md", "---\nid: A\n---\na\n"}, {"m/c.md", "---\nid: C\n---\nc\n"}});
    const auto before = commits(space);
    fs::create_directories(folder(space) / "real/sub");
    test::write_text(folder(space) / "real/sub/b.md", "b");

    // A folder deleted below a linked folder: its rows go, nothing is committed.
    fs::create_directory_symlink(folder(space) / "real", folder(space) / "linked");
    vault::upsert_file_row(pool(), space.id, "linked/sub/b.md", "h", "c0");
    fs::remove_all(folder(space) / "real/sub");
    forget_deleted_folder(ctx(space), "linked/sub");
    EXPECT_EQ(rows(space).count("linked/sub/b.md"), 0u);
    EXPECT_NE(skipped(space).find("linked\n"), std::string::npos);
    EXPECT_EQ(commits(space), before);

    // A folder moved onto a link: every row under it forgotten, both paths skipped from now on.
    fs::create_directories(folder(space) / "target");
    fs::rename(folder(space) / "m", folder(space) / "m-gone");
    fs::create_directory_symlink(folder(space) / "target", folder(space) / "m2");
    fs::remove_all(folder(space) / "m-gone");
    move_folder_in_index(ctx(space), "m", "m2");
    EXPECT_EQ(rows(space).count("m/c.md"), 0u);
    EXPECT_NE(skipped(space).find("m\n"), std::string::npos);
    EXPECT_NE(skipped(space).find("m2\n"), std::string::npos);
    EXPECT_EQ(commits(space), before);
    // The link test answers no when the new path is not there.
    EXPECT_FALSE(forget_move_onto_symlink(ctx(space), folder(space), "real", "nowhere", true));
    fs::remove(folder(space) / "m2");
    fs::remove(folder(space) / "linked");
    expect_consistent(space);
}

TEST_F(MoveCases, AFolderDeleteCommitsOnceAndQueuesItsAgentDataAtOneTime) {
    put(space, {{"d/a.md", "---\nid: A\n---\na\n"}, {"d/e/b.md", "---\nid: B\n---\nb\n"}});
    for (const char* rel : {"d/.agents/x.json", "d/.agents/y.json"}) {
        fs::create_directories((folder(space) / rel).parent_path());
        test::write_text(folder(space) / rel, "{}");
        vault::upsert_local_only_file(pool(), space.id, rel, "local:2:0", "agent-data");
    }
    const auto before = commits(space);
    fs::remove_all(folder(space) / "d");
    forget_deleted_folder(ctx(space), "d/");
    EXPECT_EQ(commits(space), before + 1);
    EXPECT_NE(log(space).find("halvo: delete dir d\tAnn"), std::string::npos);
    const auto pending = pool().query(
        "select rel_path, written_at, deleted from agent_data_pending where project_id = $1 "
        "order by rel_path",
        {space.id});
    ASSERT_EQ(pending.size(), 2u);
    EXPECT_TRUE(pending[0].boolean("deleted"));
    EXPECT_EQ(pending[0].timestamptz_text("written_at"), pending[1].timestamptz_text("written_at"));
    EXPECT_TRUE(rows(space).empty());
    EXPECT_EQ(ls_files(space), ".keep\n");
    expect_consistent(space);
}

}  // namespace
}  // namespace halvo::path_moves
