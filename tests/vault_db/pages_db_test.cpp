// Pages, collections, views and member pages written through index_file: the columns of each row,
// the attach step, the full-text limit, NUL characters, and pages that are no pages.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "vault/collections.hpp"
#include "vault/page_index.hpp"
#include "vault_db_fixture.hpp"

namespace halvo::vault {
namespace {

using nlohmann::json;

class Pages : public test::VaultDbFixture {};

TEST_F(Pages, APageRowFromFrontMatterAndBody) {
    auto s = add_space("s");
    put(s, "s", "notes/a.md",
        "---\nid: A1\ntitle: Alpha\naliases: [al]\ntype: note\narchived: true\nicon: star\n"
        "icon_color: red\nupdated: 2024-01-02\ncreated: x\nprops: [p]\nstatus: open\n---\n"
        "Hello world\n```halvo\ntype: callout\n```\n");
    auto row = pool().query_one(
        "select doc_id, rel_path, title, aliases, type, archived, valid, validation_errors::text "
        "as ve, icon, icon_color, doc_updated, collection_id, prop_data::text as pd, "
        "body_tsv::text as tsv from pages");
    EXPECT_EQ(row.text("doc_id"), "A1");
    EXPECT_EQ(row.text("title"), "Alpha");
    EXPECT_EQ(row.text("aliases"), "{al}");
    EXPECT_EQ(row.text("type"), "note");
    EXPECT_TRUE(row.boolean("archived"));
    EXPECT_FALSE(row.boolean("valid"));
    EXPECT_EQ(json::parse(row.text("ve")).size(), 2u);
    EXPECT_EQ(row.text("icon_color"), "red");
    EXPECT_EQ(row.text("doc_updated"), "2024-01-02");
    EXPECT_TRUE(row.is_null("collection_id"));
    EXPECT_EQ(json::parse(row.text("pd")), json({{"status", "open"}}));
    EXPECT_NE(row.text("tsv").find("'hello'"), std::string::npos);

    // Only an id: every optional column empty.
    put(s, "s", "b.md", "---\nid: B\n---\n");
    auto b = pool().query_one(
        "select title, type, archived, aliases, prop_data::text as pd, body_tsv::text as tsv "
        "from pages where doc_id = 'B'");
    EXPECT_TRUE(b.is_null("title"));
    EXPECT_FALSE(b.boolean("archived"));
    EXPECT_EQ(b.text("aliases"), "{}");
    EXPECT_EQ(b.text("pd"), "{}");
    EXPECT_EQ(b.text("tsv"), "");
}

TEST_F(Pages, DocumentsThatAreNoPagesKeepOnlyTheirFileRow) {
    auto s = add_space("s");
    std::filesystem::create_directories(folder("s") / "venv");
    test::write_text(folder("s") / "venv/pyvenv.cfg", "");
    for (const char* path : {"plain.md", ".agents/x.md", "AGENTS.md", "venv/r.md", "README.MD"})
        put(s, "s", path,
            path == std::string("plain.md") ? "no front matter" : "---\nid: X\n---\n");
    put(s, "s", "bad.md", "---\nid: [\n---\n");
    put(s, "s", "noid.md", "---\ntitle: T\n---\n");
    EXPECT_EQ(count("select count(*) as n from files"), 7);
    EXPECT_EQ(count("select count(*) as n from files where mtime is not null"), 7);
    EXPECT_EQ(count("select count(*) as n from pages"), 0);

    // A page that loses its id keeps its earlier rows.
    put(s, "s", "p.md", "---\nid: P\n---\n[[x]]\n");
    put(s, "s", "p.md", "---\ntitle: no id\n---\n");
    EXPECT_EQ(count("select count(*) as n from pages"), 1);
    EXPECT_EQ(count("select count(*) as n from links"), 1);
}

TEST_F(Pages, NulAndInvalidUtf8AndTheFullTextLimit) {
    auto s = add_space("s");
    using namespace std::string_literals;
    const std::string nul =
        "---\nid: N\ntitle: \"Ti\\0tle\"\n\"k\\0\": \"v\\0\"\n---\nbo\0dy [[li\0nk]]\n"s;
    auto f = put(s, "s", "n.md", nul);
    EXPECT_EQ(f.content_hash, hash::sha256_hex(nul));
    auto row =
        pool().query_one("select title, prop_data::text as pd, body_tsv::text as tsv from pages");
    EXPECT_EQ(row.text("title"), "Title");
    EXPECT_EQ(json::parse(row.text("pd")), json({{"k", "v"}}));
    EXPECT_NE(row.text("tsv").find("'body'"), std::string::npos);
    EXPECT_EQ(pool().query_one("select raw_target from links").text("raw_target"), "link");

    put(s, "s", "bad.md",
        "---\nid: U\ntitle: \"x\"\n---\nab\xFF\xFE"
        "cd\n");
    EXPECT_EQ(count("select count(*) as n from pages where doc_id = 'U'"), 1);

    // Over a megabyte of distinct words: the vector is cut, the page is indexed.
    std::string body;
    for (int i = 0; body.size() < 3'000'000; ++i) body += "w" + std::to_string(i) + "x ";
    put(s, "s", "huge.md", "---\nid: H\ntitle: Huge\n---\n" + body);
    EXPECT_EQ(count("select count(*) as n from pages where doc_id = 'H' and body_tsv is not null"),
              1);
    EXPECT_EQ(
        count("select count(*) as n from pages where body_tsv @@ to_tsquery('simple', 'w1x')"), 1);
}

TEST_F(Pages, CollectionsViewsAndMembers) {
    auto s = add_space("s");
    // A record indexed before its collection is a plain page, attached when the collection comes.
    put(s, "s", "my_notes/records/a.md",
        "---\nid: R1\ntitle: '  Rec  '\nstatus: open\nowner: o\n"
        "props: x\ntype: t\naliases: [q]\nupdated: u\n---\nbody\n");
    put(s, "s", "myXnotes/records/b.md", "---\nid: R2\n---\n");
    put(s, "s", "my_notes/records/old/c.md", "---\nid: R3\n---\n");
    EXPECT_EQ(count("select count(*) as n from pages where collection_id is not null"), 0);
    EXPECT_EQ(pool().query_one("select type from pages where doc_id = 'R1'").text("type"), "t");
    put(s, "s", "my_notes/_collection.yaml",
        "name: Notes\narchived: true\nfields:\n- {name: status, type: select, options: [{value: "
        "open}]}\n- {name: title, type: string}\n");
    auto c = pool().query_one(
        "select id, name, valid, validation_errors::text as ve, archived, owner_doc from "
        "collections");
    EXPECT_EQ(c.text("name"), "Notes");
    EXPECT_FALSE(c.boolean("valid"));
    EXPECT_EQ(json::parse(c.text("ve")), json({"title: reserved name (cannot be a field)"}));
    EXPECT_TRUE(c.boolean("archived"));
    EXPECT_TRUE(c.is_null("owner_doc"));
    auto r1 = pool().query_one(
        "select collection_id, title, type, aliases, doc_updated, valid, prop_data::text as pd "
        "from pages where doc_id = 'R1'");
    EXPECT_EQ(r1.uuid("collection_id"), c.uuid("id"));
    EXPECT_EQ(r1.text("title"), "Rec");
    EXPECT_TRUE(r1.is_null("type"));
    EXPECT_EQ(r1.text("aliases"), "{}");
    EXPECT_TRUE(r1.is_null("doc_updated"));
    EXPECT_TRUE(r1.boolean("valid"));
    EXPECT_EQ(json::parse(r1.text("pd")), json({{"owner", "o"}, {"status", "open"}}));
    EXPECT_EQ(count("select count(*) as n from pages where collection_id is null"), 2);

    // A record whose value is not among the options is written, invalid.
    put(s, "s", "my_notes/records/d.md", "---\nid: R4\nstatus: closed\n---\n");
    EXPECT_FALSE(pool().query_one("select valid from pages where doc_id = 'R4'").boolean("valid"));
    EXPECT_EQ(pool()
                  .query_one("select validation_errors::text as v from pages where doc_id = 'R4'")
                  .text("v"),
              "[]");
    // Numeric ids are no record ids.
    put(s, "s", "my_notes/records/e.md", "---\nid: 12\n---\n");
    EXPECT_EQ(count("select count(*) as n from pages where rel_path = 'my_notes/records/e.md'"), 0);

    // Views: only under a collection row, matched on the exact folder spelling.
    put(s, "s", "my_notes/_views/board.yml", "name: Board\ntype: kanban\n");
    put(s, "s", "my_notes/_views/t.yaml", "type: 5\n");
    auto v =
        pool().query_one("select name, type from views where rel_path = 'my_notes/_views/t.yaml'");
    EXPECT_EQ(v.text("name"), "my_notes/_views/t.yaml");
    EXPECT_EQ(v.text("type"), "table");
    upsert_view_row(pool(), s, "MY_NOTES", "MY_NOTES/_views/x.yaml", "name: x\n");
    EXPECT_EQ(count("select count(*) as n from views"), 2);

    // The same collection under another spelling keeps its row and takes the spelling.
    const Uuid id = c.uuid("id");
    upsert_collection_row(pool(), s, "My_Notes", "name: [broken\n");
    auto again =
        pool().query_one("select id, rel_path, name, schema::text as sc, valid from collections");
    EXPECT_EQ(again.uuid("id"), id);
    EXPECT_EQ(again.text("rel_path"), "My_Notes");
    EXPECT_EQ(again.text("name"), "My_Notes");
    EXPECT_EQ(again.text("sc"), "{}");
    EXPECT_TRUE(again.boolean("valid"));
}

TEST_F(Pages, RootCollectionAndMissingMembers) {
    auto s = add_space("s");
    put(s, "s", "records/a.md", "---\nid: A\n---\n");
    put(s, "s", "records/b.md", "---\nid: B\n---\n");
    std::filesystem::remove(folder("s") / "records/b.md");  // left the disk: skipped
    put(s, "s", "_collection.yaml", "name: Root\n");
    EXPECT_EQ(count("select count(*) as n from pages where collection_id is not null"), 1);
}

}  // namespace
}  // namespace halvo::vault
