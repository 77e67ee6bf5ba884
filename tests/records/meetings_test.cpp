// Meeting, dictation and log records: payload keys left out or written, float forms, the
// transcript file round trip, speech-to-text answers, rows and uploaded log lines.
#include "records/meetings.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <nlohmann/json.hpp>

#include "core/record_row.hpp"
#include "golden.hpp"
#include "support/record_row.hpp"

namespace {
using namespace halvo;
using namespace halvo::records;
using records::testing::read_error;

using Cols = test::ColumnRow;

TEST(MeetingRecords, Payloads) {
    EXPECT_EQ(rec::write(MeetingStatePayload{"recording", {}, true, false}),
              R"({"state":"recording","mic_only":true,"busy":false})");
    EXPECT_EQ(rec::write(MeetingStatePayload{"transcribing", 0.5f, false, true}),
              R"({"state":"transcribing","progress":0.5,"mic_only":false,"busy":true})");
    EXPECT_EQ(rec::write(MeetingLevelsPayload{std::nanf(""), 0}), R"({"mic":null,"system":0.0})");
    EXPECT_EQ(rec::write(MeetingLevelsPayload{0.1f, 1}), R"({"mic":0.1,"system":1.0})");
    EXPECT_EQ(rec::write(MeetingDetectedPayload{{{"a", "A"}}, {}, {}}),
              R"({"apps":[{"id":"a","name":"A"}]})");
    EXPECT_EQ(rec::write(MeetingDetectedPayload{
                  {}, "Standup", Uuid::parse("11111111-2222-4333-8444-555555555555")}),
              R"({"apps":[],"event_title":"Standup",)"
              R"("event_id":"11111111-2222-4333-8444-555555555555"})");
}

TEST(MeetingRecords, TranscriptFile) {
    const Transcript t{1, "cloud", {}, {{0, 1500, Speaker::Them, "Hi"}}};
    const std::string text = rec::write_pretty(t);
    EXPECT_EQ(text,
              "{\n  \"version\": 1,\n  \"engine\": \"cloud\",\n  \"language\": null,\n"
              "  \"segments\": [\n    {\n      \"start_ms\": 0,\n      \"end_ms\": 1500,\n"
              "      \"speaker\": \"them\",\n      \"text\": \"Hi\"\n    }\n  ]\n}");
    EXPECT_EQ(rec::write(rec::read<Transcript>(text)), rec::write(t));
    EXPECT_EQ(read_error<Segment>(R"({"start_ms":0,"end_ms":1,"speaker":"You","text":""})"),
              "unknown variant `You`, expected `you` or `them` at line 1 column 40");
    EXPECT_EQ(read_error<Segment>(R"({"start_ms":-1})"),
              "invalid value: integer `-1`, expected u64 at line 1 column 14");
    EXPECT_EQ(read_error<Transcript>(R"({"version":4294967296})"),
              "invalid value: integer `4294967296`, expected u32 at line 1 column 21");
    EXPECT_EQ(read_error<Transcript>(R"({"version":1,"engine":"cloud"})"),
              "missing field `segments` at line 1 column 30");
    EXPECT_EQ(read_error<Transcript>(R"([1,"cloud"])"),
              "invalid length 2, expected struct Transcript with 4 elements at line 1 column 11");
}

TEST(MeetingRecords, PositionsAndSpeechToText) {
    const auto p = rec::read<SavedPosition>(R"({"x":100,"y":40})");
    EXPECT_EQ(rec::write(p), R"({"x":100.0,"y":40.0})");
    const auto empty = rec::read<CloudTranscription>(R"({"text":""})");
    EXPECT_TRUE(empty.text.empty() && !empty.language && empty.segments.empty());
    EXPECT_EQ(rec::read<CloudTranscription>(R"(["hi"])").text, "hi");
    EXPECT_EQ(read_error<CloudTranscription>(R"({"language":"en"})"),
              "missing field `text` at line 1 column 17");
    EXPECT_EQ(read_error<CloudSegment>(R"([1,2])"),
              "invalid length 2, expected struct CloudSegment with 3 elements at line 1 column 5");
}

TEST(MeetingRecords, DictationAndLogRows) {
    Cols row;
    row.cols = {{"id", "11111111-2222-4333-8444-555555555555"},
                {"created_at", "2026-10-24 09:15:02.25+00"},
                {"duration_ms", "1200"},
                {"text", ""},
                {"engine", "cloud"},
                {"model_id", std::nullopt},
                {"status", "failed"},
                {"audio_path", "/x.wav"}};
    EXPECT_EQ(rec::write(rec::read_row<DictationEntry>(row)),
              R"({"id":"11111111-2222-4333-8444-555555555555",)"
              R"("created_at":"2026-10-24T09:15:02.250Z","duration_ms":1200,"text":"",)"
              R"("engine":"cloud","model_id":null,"status":"failed"})");
    EXPECT_EQ(rec::write(VoicePlatformSupport{true, true}),
              R"({"dictation":true,"meetings":true})");

    Cols log;
    log.cols = {{"id", "7"},   {"level", "warn"},      {"target", "halvo_lib::sync"},
                {"line", "l"}, {"channel", "release"}, {"logged_at", "2026-10-24 09:15:02+00"}};
    const auto up = log_line_upload(rec::read_row<LogLineRow>(log));
    EXPECT_EQ(up.logged_at, "2026-10-24T09:15:02+00:00");
    nlohmann::json value;
    rec::to_value(up, value);
    EXPECT_EQ(value.dump(),
              R"({"channel":"release","level":"warn","line":"l",)"
              R"("logged_at":"2026-10-24T09:15:02+00:00","target":"halvo_lib::sync"})");
    EXPECT_EQ(rec::write(up), value.dump());
}

}  // namespace
