// Vault records: header and folder appearance key sets, index entries, rows, tree order.
#include "records/vault.hpp"

#include <gtest/gtest.h>

#include "core/record_row.hpp"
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
