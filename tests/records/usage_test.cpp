// Usage statistics records: the cloud's answer with its optional keys, refusals, and the text
// written for the front end.
#include "records/usage.hpp"

#include <gtest/gtest.h>

#include "golden.hpp"

namespace {
using namespace halvo;
using namespace halvo::records;
using records::testing::read_error;

const std::string kHead =
    R"({"source":"x","totalTokens":10,"turns":2,"sessions":1,"currentStreak":1,)"
    R"("longestStreak":3,"activeDays":1,"windowDays":7,"longestSessionSeconds":60,)"
    R"("kinds":{"input":1,"output":2,"cacheWrite":3,"cacheRead":4},)"
    R"("heatmap":[{"day":"2026-10-24","turns":2}],)"
    R"("byModel":[{"model":"","turns":2,"sessions":0,"tokens":10}])";

TEST(UsageRecords, CloudAnswer) {
    const auto s = rec::read<UsageStats>(kHead + R"(,"byProject":[{"tokens":10}]})");
    EXPECT_FALSE(s.cloud_unavailable);
    EXPECT_FALSE(s.favorite_model || s.most_active_day || s.busiest_surface);
    ASSERT_EQ(s.by_project.size(), 1u);
    EXPECT_FALSE(s.by_project[0].project_id);
    EXPECT_EQ(read_error<UsageStats>(kHead + "}"),
              "missing field `byProject` at line 1 column " + std::to_string(kHead.size() + 1));
    EXPECT_EQ(read_error<ProjectUsage>(R"({"projectId":null})"),
              "missing field `tokens` at line 1 column 18");
    EXPECT_EQ(read_error<UsageKinds>(R"({"input":1,"output":2,"cacheWrite":3,"cacheRead":1.5})"),
              "invalid type: floating point `1.5`, expected i64 at line 1 column 52");
}

TEST(UsageRecords, WrittenForTheFrontEnd) {
    auto s = rec::read<UsageStats>(kHead + R"(,"byProject":[]})");
    s.source = "local";
    s.cloud_unavailable = true;
    EXPECT_EQ(rec::write(s),
              R"({"source":"local","cloudUnavailable":true,"totalTokens":10,"turns":2,)"
              R"("sessions":1,"currentStreak":1,"longestStreak":3,"activeDays":1,"windowDays":7,)"
              R"("favoriteModel":null,"mostActiveDay":null,"longestSessionSeconds":60,)"
              R"("busiestSurface":null,"kinds":{"input":1,"output":2,"cacheWrite":3,)"
              R"("cacheRead":4},"heatmap":[{"day":"2026-10-24","turns":2}],)"
              R"("byModel":[{"model":"","turns":2,"sessions":0,"tokens":10}],"byProject":[]})");
    EXPECT_EQ(rec::write(ProjectUsage{}), R"({"projectId":null,"tokens":0})");
}

}  // namespace
