// File renames and moves, folder moves and deletes against a real Space repository and the real
// server: the commits, the rows, the pages and the links rewritten in other documents.
#include "moves_fixture.hpp"

namespace halvo::path_moves {
namespace {
namespace fs = std::filesystem;
using moves_test::PathMoves;
using moves_test::run;

TEST_F(PathMoves, AFileMoveCommitsOnceAndRetargetsPathLinksEverywhere) {
    put(space, {{"notes/plan.md", "---\nid: P\ntitle: The Plan\n---\nbody [[notes/plan]]\n"},
                {"a.md",
                 "---\nid: A\n---\n[[notes/plan]] and [[Notes/Plan|the plan]] and "
                 "[[plan]]\n```\n[[notes/plan]]\n```\n"},
                {"crlf.md", "---\r\nid: C\r\n---\r\nsee [[notes/plan]]\r\n"}});
    put(other, {{"b.md", "---\nid: B\n---\nfar [[notes/plan]]\n"}});
    fs::create_directories(folder(space) / "archive");
    fs::rename(folder(space) / "notes/plan.md", folder(space) / "archive/plan.md");

    apply_file_move(ctx(space), "notes/plan.md", "archive/plan.md");

    EXPECT_EQ(read(space, "a.md"),
              "---\nid: A\n---\n[[archive/plan]] and [[archive/plan|the plan]] and "
              "[[plan]]\n```\n[[notes/plan]]\n```\n");
    EXPECT_EQ(read(space, "crlf.md"), "---\nid: C\n---\nsee [[archive/plan]]\n");
    EXPECT_EQ(read(other, "b.md"), "---\nid: B\n---\nfar [[archive/plan]]\n");
    // The moved document's own link to itself is left as it was.
    EXPECT_EQ(read(space, "archive/plan.md"),
              "---\nid: P\ntitle: The Plan\n---\nbody [[notes/plan]]\n");
    const auto history = log(space);
    EXPECT_NE(history.find("halvo: move notes/plan.md -> archive/plan.md\tAnn"), std::string::npos);
    EXPECT_NE(history.find("halvo: update a.md\tAnn"), std::string::npos);
    EXPECT_NE(log(other).find("halvo: update b.md"), std::string::npos);
    const auto moved = pool().query_one(
        "select f.last_commit, p.rel_path from files f join pages p on p.file_id = f.id where "
        "f.project_id = $1 and p.doc_id = 'P'",
        {space.id});
    EXPECT_EQ(moved.text("rel_path"), "archive/plan.md");
    EXPECT_EQ(moved.text("last_commit"), run("git -C '" + folder(space).string() +
                                             "' log -1 --format=%H "
                                             "--grep='halvo: move'")
                                             .substr(0, 40));
    // The rewritten documents are indexed again: their links name the new path.
    EXPECT_EQ(pool()
                  .query_one("select count(*) as n from links where raw_target = "
                             "'archive/plan' and dst_doc_id = 'P'")
                  .int64("n"),
              4);
    expect_consistent(space);
    expect_consistent(other);
}

TEST_F(PathMoves, ARenameRetargetsLinksToTheTitleAndALocalOnlyFileMovesWithoutACommit) {
    put(space,
        {{"notes/old-budget.md", "---\nid: D\ntitle: Budget 2025\naliases: [money]\n---\ntext\n"},
         {"l.md",
          "---\nid: L\n---\n[[notes/old-budget]] [[notes/old-budget|see here]] "
          "[[money]] [[Budget 2025]] [[budget 2025]]\n"}});
    fs::rename(folder(space) / "notes/old-budget.md", folder(space) / "notes/Budget 2025.md");
    index_file_rename(ctx(space), "notes/old-budget.md", "notes/Budget 2025.md");
    EXPECT_EQ(read(space, "l.md"),
              "---\nid: L\n---\n[[Budget 2025]] [[Budget 2025|see here]] [[Budget 2025]] "
              "[[Budget 2025]] [[Budget 2025]]\n");
    EXPECT_EQ(pool()
                  .query_one("select count(*) as n from files where project_id = $1 and "
                             "rel_path = 'notes/old-budget.md'",
                             {space.id})
                  .int64("n"),
              0);
    EXPECT_EQ(pool().query_one("select rel_path from pages where doc_id = 'D'").text("rel_path"),
              "notes/Budget 2025.md");

    // A file that stays local: its row moves, keeps being local-only, and nothing is committed.
    test::write_text(folder(space) / ".env", "K=1");
    vault::upsert_local_only_file(pool(), space.id, ".env", "local:3:0", "secret");
    const auto before = log(space);
    fs::rename(folder(space) / ".env", folder(space) / "env.txt");
    index_file_rename(ctx(space), ".env", "env.txt");
    EXPECT_EQ(log(space), before);
    const auto row = pool().query_one(
        "select local_only, local_only_reason, content_hash from files where project_id = $1 and "
        "rel_path = 'env.txt'",
        {space.id});
    EXPECT_TRUE(row.boolean("local_only"));
    EXPECT_EQ(row.text("local_only_reason"), "oversize");
    EXPECT_EQ(row.text("content_hash").rfind("local:3:", 0), 0u);
    expect_consistent(space);
}

TEST_F(PathMoves, AFolderMoveAndAFolderDeleteTakeOneCommitEach) {
    put(space, {{"a/x.md", "---\nid: X\n---\nx\n"},
                {"a/sub/y.md", "---\nid: Y\n---\n[[a/x]]\n"},
                {"a/img.bin", "bytes"},
                {"ab/z.md", "---\nid: Z\n---\nz\n"}});
    pool().execute(
        "insert into tree_order (project_id, item_key, position) values ($1, "
        "'dir:a/sub', 1), ($1, 'file:a/img.bin', 2), ($1, 'dir:ab', 3)",
        {space.id});
    const auto history = log(space);
    const auto commits_before = std::count(history.begin(), history.end(), '\n');
    fs::rename(folder(space) / "a", folder(space) / "b");
    move_folder_in_index(ctx(space), "a", "b");
    const auto after = log(space);
    EXPECT_EQ(std::count(after.begin(), after.end(), '\n'), commits_before + 1);
    EXPECT_NE(after.find("halvo: rename dir a -> b"), std::string::npos);
    std::vector<std::string> paths;
    for (const auto& r :
         pool().query("select rel_path from files where project_id = $1 and rel_path <> '.keep' "
                      "order by rel_path",
                      {space.id}))
        paths.push_back(r.text("rel_path"));
    EXPECT_EQ(paths, (std::vector<std::string>{"ab/z.md", "b/img.bin", "b/sub/y.md", "b/x.md"}));
    EXPECT_EQ(pool().query_one("select rel_path from pages where doc_id = 'Y'").text("rel_path"),
              "b/sub/y.md");
    std::vector<std::string> keys;
    for (const auto& r : pool().query(
             "select item_key from tree_order where project_id = $1 order by item_key", {space.id}))
        keys.push_back(r.text("item_key"));
    EXPECT_EQ(keys, (std::vector<std::string>{"dir:ab", "dir:b/sub", "file:b/img.bin"}));
    EXPECT_EQ(run("git -C '" + folder(space).string() + "' ls-files"),
              ".keep\nab/z.md\nb/img.bin\nb/sub/y.md\nb/x.md\n");
    expect_consistent(space);

    fs::remove_all(folder(space) / "b");
    forget_deleted_folder(ctx(space), "b");
    EXPECT_NE(log(space).find("halvo: delete dir b"), std::string::npos);
    EXPECT_EQ(run("git -C '" + folder(space).string() + "' ls-files"), ".keep\nab/z.md\n");
    EXPECT_EQ(pool()
                  .query_one("select count(*) as n from files where project_id = $1 and "
                             "rel_path like 'b/%'",
                             {space.id})
                  .int64("n"),
              0);
    expect_consistent(space);
}

}  // namespace
}  // namespace halvo::path_moves
