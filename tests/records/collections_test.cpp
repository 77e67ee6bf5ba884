// Collection and import records: null titles written, field values that must carry their value
// key, file bytes in range, and the array forms.
#include "records/collections.hpp"

#include <gtest/gtest.h>

#include "core/record_row.hpp"
#include "golden.hpp"
#include "support/record_row.hpp"

namespace {
using namespace halvo;
using namespace halvo::records;
using records::testing::read_error;

using Cols = test::ColumnRow;

TEST(CollectionRecords, EntriesAndViews) {
    Cols row;
    row.cols = {{"rec_id", "01J00000000000000000000000"},
                {"data", R"({"b":1,"a":[true]})"},
                {"valid", "t"},
                {"title", std::nullopt},
                {"archived", "f"},
                {"rel_path", "c/records/x.md"}};
    EXPECT_EQ(rec::write(rec::read_row<RecordEntry>(row)),
              R"({"rec_id":"01J00000000000000000000000","data":{"a":[true],"b":1},"valid":true,)"
              R"("title":null,"archived":false,"rel_path":"c/records/x.md"})");
    EXPECT_EQ(rec::write(RecordView{"r", nlohmann::json::object(), "B", {}, "i", {}, true}),
              R"({"rec_id":"r","data":{},"body":"B","title":null,"icon":"i","icon_color":null,)"
              R"("archived":true})");
}

TEST(CollectionRecords, FieldValues) {
    const auto v = rec::read<std::vector<FieldValue>>(R"([{"rec_id":"r","value":null},["s",[1]]])");
    EXPECT_TRUE(v[0].value.is_null());
    EXPECT_EQ(v[1].value, nlohmann::json::parse("[1]"));
    EXPECT_EQ(read_error<FieldValue>(R"({"rec_id":"r"})"),
              "missing field `value` at line 1 column 14");
    EXPECT_EQ(read_error<FieldValue>(R"({"value":1,"value":2})"),
              "duplicate field `value` at line 1 column 18");
    EXPECT_EQ(read_error<std::vector<FieldValue>>(R"(["r"])"),
              "invalid type: string \"r\", expected struct FieldValue at line 1 column 4");
    EXPECT_EQ(rec::write(FieldValue{"r", nullptr}), R"({"rec_id":"r","value":null})");
}

TEST(CollectionRecords, ImportedFiles) {
    EXPECT_EQ(rec::read<ImportFileArg>(R"(["x.txt",[104,105]])").bytes,
              (std::vector<std::uint8_t>{'h', 'i'}));
    EXPECT_TRUE(rec::read<ImportFileArg>(R"({"rel":"e","bytes":[]})").bytes.empty());
    EXPECT_EQ(read_error<ImportFileArg>(R"({"rel":"e","bytes":[1,256]})"),
              "invalid value: integer `256`, expected u8 at line 1 column 25");
    EXPECT_EQ(read_error<ImportFileArg>(R"({"bytes":[]})"),
              "missing field `rel` at line 1 column 12");
    EXPECT_EQ(rec::write(ImportProgress{1, 3}), R"({"done":1,"total":3})");
    EXPECT_EQ(
        rec::write(FileLocation{*Uuid::parse("11111111-2222-4333-8444-555555555555"), "a.md"}),
        R"({"projectId":"11111111-2222-4333-8444-555555555555","relPath":"a.md"})");
}

}  // namespace
