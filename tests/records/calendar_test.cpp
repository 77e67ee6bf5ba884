// Calendar records: Google answers with their defaults, local calendars read by column and
// written with camelCase keys, occurrences with +00:00 times, event input and patch.
#include "records/calendar.hpp"

#include <gtest/gtest.h>

#include "core/record_row.hpp"
#include "golden.hpp"
#include "support/record_row.hpp"

namespace {
using namespace halvo;
using namespace halvo::records;
using records::testing::read_error;

TEST(CalendarRecords, GoogleAnswers) {
    const auto t = rec::read<TokenResponse>(R"({"access_token":"a","expires_in":3599})");
    EXPECT_FALSE(t.refresh_token || t.scope);
    EXPECT_EQ(read_error<TokenResponse>(R"({"access_token":"a","expires_in":1.5})"),
              "invalid type: floating point `1.5`, expected i64 at line 1 column 36");
    EXPECT_FALSE(rec::read<UserInfo>(R"({"email":"a@b.c"})").hd);
    const auto list = rec::read<GCalendarList>(R"({"items":[{"id":"c"}]})");
    EXPECT_FALSE(list.items.at(0).primary || list.items.at(0).deleted || list.items.at(0).summary ||
                 list.items.at(0).default_reminders);
    EXPECT_NE(
        read_error<GCalendarList>(R"({"items":[{"summary":"s"}]})").find("missing field `id`"),
        std::string::npos);
    EXPECT_TRUE(rec::read<GEventsPage>("{}").items.empty());
    const auto e = rec::read<GEvent>(R"({"id":"e","status":"cancelled"})");
    EXPECT_TRUE(!e.start && !e.end && !e.summary && e.recurrence.empty());
}

using Cols = test::ColumnRow;

TEST(CalendarRecords, CalendarInfoColumnsAndKeys) {
    Cols row;
    row.cols = {{"id", "11111111-2222-4333-8444-555555555555"},
                {"name", "Home"},
                {"color", "blue"},
                {"is_default", "t"},
                {"visible", "t"},
                {"read_only", "f"},
                {"account_label", "Local"},
                {"supports_event_types", "f"}};
    EXPECT_EQ(rec::write(rec::read_row<CalendarInfo>(row)),
              R"({"id":"11111111-2222-4333-8444-555555555555","name":"Home","color":"blue",)"
              R"("isDefault":true,"visible":true,"readOnly":false,"accountLabel":"Local",)"
              R"("supportsEventTypes":false})");
}

TEST(CalendarRecords, OccurrencesUseOffsetTimes) {
    EventOccurrence o;
    o.starts_at.value = Timestamp(std::chrono::seconds(1781168400));
    o.ends_at.value = o.starts_at.value + std::chrono::milliseconds(250);
    o.transparency = "opaque";
    o.event_type = "default";
    const auto text = rec::write(o);
    EXPECT_NE(
        text.find(
            R"("startsAt":"2026-06-11T09:00:00+00:00","endsAt":"2026-06-11T09:00:00.250+00:00")"),
        std::string::npos);
    EXPECT_NE(text.find(R"("seriesId":null,"originalStartsAt":null)"), std::string::npos);
    EXPECT_NE(text.find(R"("attendees":[],"transparency":"opaque","reminders":null)"),
              std::string::npos);
}

TEST(CalendarRecords, EventInputAndPatch) {
    const std::string base =
        R"({"calendarId":"11111111-2222-4333-8444-555555555555","title":"T","startsAt":"s","endsAt":"e")";
    const auto in = rec::read<EventInput>(base + R"(,"eventType":"workingLocation"})");
    EXPECT_EQ(in.event_type, "workingLocation");
    EXPECT_FALSE(in.add_meet);
    EXPECT_NE(read_error<EventInput>(base + R"(,"description":null})").find("invalid type: null"),
              std::string::npos);
    EXPECT_NE(
        read_error<EventInput>(R"({"calendarId":"x","title":"T","startsAt":"s","endsAt":"e"})")
            .find("UUID parsing failed"),
        std::string::npos);
    const auto p = rec::read<EventPatch>(R"({"color":null,"timezone":null,"title":"N"})");
    EXPECT_EQ(p.title, "N");
    ASSERT_TRUE(p.color.has_value());
    EXPECT_FALSE(p.color->has_value());
    EXPECT_FALSE(p.timezone);
    EXPECT_FALSE(p.rrule.has_value());
    EXPECT_EQ(rec::read<EditScope>(R"("this")"), EditScope::this_one);
}

}  // namespace
