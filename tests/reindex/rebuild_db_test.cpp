// The wipe and rebuild: a generated Space rebuilt from its `files` rows holds exactly the rows an
// incremental indexing gave, table by table; the folder scopes and their LIKE escapes; local-only
// files; the count of whole-Space rebuilds on every way out.
#include <gtest/gtest.h>

#include "reindex/rebuild.hpp"
#include "reindex_fixture.hpp"
#include "vault/file_rows.hpp"

namespace halvo::reindex {
namespace {

class Rebuild : public test::ReindexFixture {};

TEST_F(Rebuild, WipeAndRebuildGiveExactlyTheIncrementalRows) {
    auto a = add_space("a");
    auto b = add_space("b");
    generate("a", 7, 100);
    generate("b", 8, 40);
    index_all(a, "a");
    index_all(b, "b");
    settle_links(a, "a");
    settle_links(b, "b");
    const auto incremental = tables();
    ASSERT_GT(count("select count(*) as n from links where dst_doc_id is null"), 0);

    // Wiped by hand (every derived row of the Space), then rebuilt.
    pool().execute("delete from links where project_id = $1", {a});
    pool().execute("delete from pages where project_id = $1", {a});
    pool().execute("delete from collections where project_id = $1", {a});
    vault::clear_link_target_cache();
    EXPECT_EQ(rebuild_project_index(pool(), workspace_row(), space_row(a, "a")), 90u);
    auto rebuilt = tables();
    for (const auto& [name, rows] : incremental) EXPECT_EQ(rebuilt[name], rows) << name;

    // Rebuilding what is already there changes nothing either, and a rebuild under folders
    // derives again only what lies under them.
    rebuild_project_index(pool(), workspace_row(), space_row(a, "a"));
    rebuild_project_index(pool(), workspace_row(), space_row(a, "a"), {"crm/", "notes/3"});
    rebuilt = tables();
    for (const auto& [name, rows] : incremental) EXPECT_EQ(rebuilt[name], rows) << name;
    EXPECT_EQ(rebuilds_in_progress(), 0);
}

TEST_F(Rebuild, FolderScopesSelectOnlyTheirFolders) {
    auto s = add_space("s");
    for (const char* rel : {"notes/a.md", "notes/x/b.md", "notes.md", "notes-old/c.md", "a_b/d.md",
                            "axb/e.md", "pct%/f.md"})
        put(s, "s", rel, std::string("---\nid: ") + rel + "\n---\n[[elsewhere]]\n");
    auto pages = [&] {
        std::vector<std::string> out;
        for (const auto& row : pool().query(
                 "select rel_path from pages where project_id = $1 order by rel_path", {s}))
            out.push_back(row.text("rel_path"));
        return out;
    };
    const auto all = pages();
    struct Case {
        std::vector<std::string> prefixes;
        std::vector<std::string> gone;
    };
    for (const auto& c : std::vector<Case>{
             {{"notes"}, {"notes/a.md", "notes/x/b.md"}},
             {{"notes/"}, {"notes/a.md", "notes/x/b.md"}},
             {{"notes//"}, {"notes/a.md", "notes/x/b.md"}},
             {{"Notes"}, {}},
             {{"a_b"}, {"a_b/d.md"}},
             {{"pct%"}, {"pct%/f.md"}},
             {{"notes", "notes/x"}, {"notes/a.md", "notes/x/b.md"}},
         }) {
        // The files named under the scope are taken off the disk: what the rebuild deletes in
        // scope cannot come back, and nothing outside it is touched.
        for (const auto& g : c.gone)
            std::filesystem::rename(folder("s") / g, folder("s") / (g + ".off"));
        const auto before_links = count("select count(*) as n from links");
        rebuild_project_index(pool(), workspace_row(), space_row(s, "s"), c.prefixes);
        std::vector<std::string> expected;
        for (const auto& p : all)
            if (std::find(c.gone.begin(), c.gone.end(), p) == c.gone.end()) expected.push_back(p);
        EXPECT_EQ(pages(), expected) << c.prefixes.front();
        EXPECT_EQ(count("select count(*) as n from links"),
                  before_links - static_cast<std::int64_t>(c.gone.size()))
            << c.prefixes.front();
        for (const auto& g : c.gone)
            std::filesystem::rename(folder("s") / (g + ".off"), folder("s") / g);
        rebuild_project_index(pool(), workspace_row(), space_row(s, "s"), c.prefixes);
        EXPECT_EQ(pages(), all);
        EXPECT_EQ(rebuilds_in_progress(), 0);
    }
}

TEST_F(Rebuild, CollectionsLocalOnlyFilesAndOtherSpaces) {
    auto s = add_space("s");
    auto other = add_space("o");
    put(other, "o", "o.md", "---\nid: O\n---\n");
    put(s, "s", "crm/_collection.yaml", "name: CRM\nfields: []\n");
    put(s, "s", "crm/records/r1.md", "---\nid: R1\n---\n");
    put(s, "s", "crm/_views/v.yaml", "name: V\ntype: table\n");
    // Without a collection beside them, a records file is a plain page and a view file is nothing.
    put(s, "s", "loose/records/r2.md", "---\nid: R2\n---\n");
    put(s, "s", "loose/_views/v.yaml", "name: V\n");
    vault::upsert_local_only_file(pool(), s, "big.md", "h", "oversize");
    test::write_text(folder("s") / "big.md", "---\nid: BIG\n---\n");
    pool().execute("update files set mtime = null where rel_path = 'big.md'");

    rebuild_project_index(pool(), workspace_row(), space_row(s, "s"));
    EXPECT_EQ(count("select count(*) as n from collections where project_id = $1", {s}), 1);
    EXPECT_EQ(count("select count(*) as n from views"), 1);
    EXPECT_EQ(count("select count(*) as n from pages where collection_id is not null"), 1);
    EXPECT_EQ(
        count("select count(*) as n from pages where doc_id = 'R2' and collection_id is null"), 1);
    EXPECT_EQ(count("select count(*) as n from pages where doc_id = 'BIG'"), 0);
    EXPECT_EQ(
        count("select count(*) as n from files where rel_path = 'big.md' and mtime is not null"),
        1);
    EXPECT_EQ(count("select count(*) as n from pages where project_id = $1", {other}), 1);

    // The collection whose folder is the scope goes and comes back from its file.
    std::filesystem::remove(folder("s") / "crm/_collection.yaml");
    rebuild_project_index(pool(), workspace_row(), space_row(s, "s"), {"crm"});
    EXPECT_EQ(count("select count(*) as n from collections where project_id = $1", {s}), 0);
    EXPECT_EQ(count("select count(*) as n from views"), 0);
}

TEST_F(Rebuild, AFailureGivesTheCountBackAndTheNextRebuildRepairs) {
    auto s = add_space("s");
    put(s, "s", "a.md", "---\nid: A\n---\n");
    auto broken = space_row(s, "s");
    // The links delete is refused: the rebuild stops there.
    pool().execute(
        "create function refuse() returns trigger language plpgsql as $$ begin raise exception "
        "'refused'; end $$");
    pool().execute(
        "create trigger refuse before delete on links for each statement execute "
        "function refuse()");
    EXPECT_THROW(rebuild_project_index(pool(), workspace_row(), broken), std::exception);
    EXPECT_EQ(rebuilds_in_progress(), 0);
    EXPECT_THROW(rebuild_project_index(pool(), workspace_row(), broken, {"x"}), std::exception);
    EXPECT_EQ(rebuilds_in_progress(), 0);
    pool().execute("drop trigger refuse on links");
    EXPECT_EQ(rebuild_project_index(pool(), workspace_row(), broken), 1u);
    EXPECT_EQ(count("select count(*) as n from pages"), 1);
}

}  // namespace
}  // namespace halvo::reindex
