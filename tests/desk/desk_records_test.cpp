// Desk records: the combined app list without a page or a home project, the desk page, and pins
// read by column and written with their reference under `ref`.
#include "desk/desk_records.hpp"

#include <gtest/gtest.h>

#include "core/record_row.hpp"
#include "support/record_row.hpp"

namespace {
using namespace halvo;
using namespace halvo::desk;

constexpr const char* kS = "11111111-2222-4333-8444-555555555555";

using Cols = test::ColumnRow;

TEST(DeskRecords, AppsAndPage) {
    const AppSummary app{"k", "K", "2026-01-02T03:04:05Z", "openui", std::nullopt};
    EXPECT_EQ(rec::write(desk_app(app, *Uuid::parse(kS), std::nullopt, "Personal")),
              std::string(R"({"slug":"k","title":"K","updatedAt":"2026-01-02T03:04:05Z",)"
                          R"("kind":"openui","spaceId":")") +
                  kS + R"(","homeProjectId":null,"section":"Personal"})");
    EXPECT_EQ(
        rec::write(DeskPage{AppKind::Openui, *Uuid::parse(kS), "a/index.html"}),
        std::string(R"({"kind":"openui","spaceId":")") + kS + R"(","relPath":"a/index.html"})");
}

TEST(DeskRecords, PinsFromRows) {
    Cols row;
    row.cols = {{"title", "Plan"},
                {"item_ref", "notes/plan.md"},
                {"project_id", std::nullopt},
                {"kind", "doc"},
                {"item_key", "doc:notes/plan.md"}};
    EXPECT_EQ(rec::write(rec::read_row<DeskPin>(row)),
              R"({"item_key":"doc:notes/plan.md","kind":"doc","project_id":null,)"
              R"("ref":"notes/plan.md","title":"Plan"})");
}

}  // namespace
