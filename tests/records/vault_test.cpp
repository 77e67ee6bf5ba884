// Vault records: header and folder appearance key sets, index entries, rows, tree order.
#include "records/vault.hpp"

#include <gtest/gtest.h>

#include "core/record_row.hpp"
#include "core/yaml.hpp"
#include "golden.hpp"
#include "support/record_row.hpp"

namespace {
using namespace halvo;
using namespace halvo::records;
using records::testing::read_error;

TEST(VaultRecords, HeadersLeaveOutAbsentAppearance) {
    Frontmatter f;
    f.id = "01J";
    f.type = "note";
    f.title = "T";
    f.created = f.updated = "2026-10-24";
    EXPECT_EQ(
        rec::write(f),
        R"({"id":"01J","type":"note","title":"T","created":"2026-10-24","updated":"2026-10-24"})");
    EXPECT_EQ(rec::write(FolderMeta{{}, {}, true}), R"({"archived":true})");
    EXPECT_EQ(rec::write(FolderMeta{}), "{}");
    EXPECT_EQ(rec::write_pretty(FolderMeta{}), "{}");
    EXPECT_EQ(read_error<Frontmatter>(R"({"aliases":"one"})"),
              "invalid type: string \"one\", expected a sequence at line 1 column 16");
    EXPECT_EQ(read_error<Frontmatter>(R"({"title":"a","title":"b"})"),
              "duplicate field `title` at line 1 column 20");
    EXPECT_TRUE(rec::read<Frontmatter>(R"({"Title":"x","other":[1]})").aliases.empty());
}

std::string yaml_error(std::string_view text) {
    try {
        yaml::read<Frontmatter>(text);
    } catch (const Error& e) {
        return e.what();
    }
    return "no error";
}

TEST(VaultRecords, HeadersAsYaml) {
    Frontmatter f;
    f.id = "01J0000000000000000000000A";
    f.type = "doc";
    f.title = "Hello";
    f.created = f.updated = "2025-03-04T09:15:02.4537318Z";
    const std::string fresh =
        "id: 01J0000000000000000000000A\ntype: doc\ntitle: Hello\n"
        "created: 2025-03-04T09:15:02.4537318Z\nupdated: 2025-03-04T09:15:02.4537318Z\n";
    EXPECT_EQ(yaml::write(f), fresh);
    EXPECT_EQ(yaml::read<Frontmatter>(fresh).title, "Hello");
    f.aliases = {"a", "b"};
    f.archived = true;
    f.icon = "star";
    f.icon_color = "#ff0000";
    f.title = "42";
    const std::string full =
        "id: 01J0000000000000000000000A\ntype: doc\ntitle: '42'\naliases:\n- a\n- b\n"
        "archived: true\nicon: star\nicon_color: '#ff0000'\n"
        "created: 2025-03-04T09:15:02.4537318Z\nupdated: 2025-03-04T09:15:02.4537318Z\n";
    EXPECT_EQ(yaml::write(f), full);
    const auto back = yaml::read<Frontmatter>(full);
    EXPECT_EQ(rec::write(back), rec::write(f));
    f = {};
    f.title = "";
    EXPECT_EQ(yaml::write(f), "id: null\ntype: null\ntitle: ''\ncreated: null\nupdated: null\n");

    EXPECT_EQ(yaml::write(FolderMeta{{}, {}, true}), "archived: true\n");
    EXPECT_EQ(yaml::write(FolderMeta{}), "{}\n");
    EXPECT_EQ(yaml::write(FolderMeta{"book", "blue", false}),
              "icon: book\nicon_color: blue\narchived: false\n");
    const auto m = yaml::read<FolderMeta>("archived: true\nextra: 1\n");
    EXPECT_EQ(m.archived, true);
    EXPECT_FALSE(m.icon || m.icon_color);
    EXPECT_FALSE(yaml::read<FolderMeta>("").archived);
}

TEST(VaultRecords, HeaderReadingRules) {
    const auto f = yaml::read<Frontmatter>(
        "title: 2024\naliases:\ncreated: 2025-03-04\nupdated: 2025-03-04T09:15:02Z\n"
        "Icon: x\nstatus: draft\nprops: [{name: a}]\n");
    EXPECT_EQ(f.title, "2024");
    EXPECT_TRUE(f.aliases.empty());
    EXPECT_EQ(f.created, "2025-03-04");
    EXPECT_EQ(f.updated, "2025-03-04T09:15:02Z");
    EXPECT_FALSE(f.icon || f.id || f.archived);
    EXPECT_EQ(yaml::read<Frontmatter>("aliases: [x, 'y']").aliases,
              (std::vector<std::string>{"x", "y"}));
    struct Case {
        const char* yaml;
        const char* error;
    };
    const Case cases[] = {
        {"aliases: one", "invalid type: string \"one\", expected a sequence"},
        {"archived: \"true\"", "invalid type: string \"true\", expected a boolean"},
        {"title: a\nid: x\ntitle: b", "duplicate field `title` at line 3 column 1"},
        {"just a line", "invalid type: string \"just a line\", expected struct Frontmatter"},
        {"- 01J\n- doc\n- Title", "invalid type: sequence, expected struct Frontmatter"},
        {"title: [unclosed",
         "did not find expected ',' or ']' at line 2 column 1, while parsing a "
         "flow sequence at line 1 column 8"},
    };
    for (const auto& c : cases) EXPECT_EQ(yaml_error(c.yaml), c.error) << c.yaml;
}

TEST(VaultRecords, EntriesWriteNulls) {
    IndexedFile f;
    f.project_id = *Uuid::parse("11111111-2222-4333-8444-555555555555");
    f.rel_path = "a.md";
    f.content_hash = "h";
    f.local_only = true;
    EXPECT_EQ(rec::write(f),
              R"({"project_id":"11111111-2222-4333-8444-555555555555","rel_path":"a.md",)"
              R"("content_hash":"h","last_commit":null,"local_only":true,"blob_sha256":null,)"
              R"("blob_uploaded":false,"mtime":null})");
    EXPECT_EQ(rec::write(TreeOrderEntry{"k", 2, false, false, {}, false}),
              R"({"item_key":"k","position":2,"bookmarked":false,"full_width":false,)"
              R"("fav_position":null,"archived":false})");
    EXPECT_EQ(read_error<RecentDoc>(R"({"projectId":"p","openedAt":"t"})"),
              "missing field `relPath` at line 1 column 32");
}

using Cols = test::ColumnRow;

TEST(VaultRecords, GraphPageRowFromColumns) {
    Cols row;
    row.cols = {{"collection_id", std::nullopt},
                {"aliases", R"({a,"b c"})"},
                {"icon_color", std::nullopt},
                {"type", "note"},
                {"title", "T"},
                {"rel_path", "x.md"},
                {"doc_id", "d"}};
    const auto r = rec::read_row<GraphPageRow>(row);
    EXPECT_EQ(r.aliases, (std::vector<std::string>{"a", "b c"}));
    EXPECT_EQ(r.type, "note");
    EXPECT_FALSE(r.collection_id);
}

}  // namespace
