// Directory, thread, inbox, circle and sidebar records: written text and reader edge cases.
#include "records/directory.hpp"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "core/record_row.hpp"
#include "golden.hpp"

namespace {
using namespace halvo;
using namespace halvo::records;
using records::testing::read_error;

TEST(DirectoryRecords, AgentWithoutToolsWritesEmptyList) {
    const auto a = rec::read<DirectoryAgent>(
        R"({"mentionId":"m","projectUid":"p","channelId":"c","hasAvatar":false,"joined":true,"visibility":"public"})");
    EXPECT_EQ(rec::write(a),
              R"({"mentionId":"m","projectUid":"p","name":null,"projectName":null,"channelId":"c",)"
              R"("spaceProjectId":null,"hasAvatar":false,"defaultDriver":null,"defaultModel":null,)"
              R"("joined":true,"visibility":"public","lastActivityAt":null,"tools":[]})");
    EXPECT_EQ(read_error<DirectoryAgent>(R"({"mentionId":"m"})"),
              "missing field `projectUid` at line 1 column 17");
}

TEST(DirectoryRecords, RingPayloadLeavesOutPreviewSoundOnly) {
    const auto r = rec::read<RingPayload>(
        R"({"channelId":"aaaaaaaa-bbbb-4ccc-8ddd-eeeeeeeeeeee","channelKind":"dm","from":{"userId":"u","displayName":"U"}})");
    EXPECT_FALSE(r.as_guest);
    EXPECT_EQ(rec::write(r),
              R"({"channelId":"aaaaaaaa-bbbb-4ccc-8ddd-eeeeeeeeeeee","channelKind":"dm",)"
              R"("channelName":null,"from":{"userId":"u","displayName":"U"},"asGuest":false,)"
              R"("expiresAt":null})");
    EXPECT_EQ(read_error<RingPayload>(R"({"channelKind":"dm"})"),
              "missing field `channelId` at line 1 column 20");
}

TEST(DirectoryRecords, RingOutcomeAndCircleFrame) {
    EXPECT_TRUE(rec::read<RingOutcome>(R"({"rang":["a"]})").guests.empty());
    EXPECT_EQ(read_error<RingOutcome>(R"({"guests":[]})"),
              "missing field `rang` at line 1 column 13");
    const auto f =
        rec::read<CircleFrame>(R"(["aaaaaaaa-bbbb-4ccc-8ddd-eeeeeeeeeeee",true,"t",[[2,"u"]]])");
    EXPECT_TRUE(f.active);
    EXPECT_EQ(f.participants.at(0).peer_index, 2u);
    EXPECT_EQ(read_error<CircleParticipant>(R"({"peerIndex":-1,"userId":"u"})"),
              "invalid value: integer `-1`, expected u32 at line 1 column 15");
}

TEST(DirectoryRecords, ProjectSnapshotRules) {
    const auto same = project_snapshot({"Alpha", "p", std::nullopt, "c", "Alpha", "S"});
    EXPECT_FALSE(same.channel_title);
    EXPECT_EQ(same.storage, "ok");
    EXPECT_EQ(project_snapshot({"A", "p", std::nullopt, std::nullopt, "T", "S"}).storage,
              "no_channel");
    EXPECT_EQ(project_snapshot({"A", "p", std::nullopt, "c", "T", std::nullopt}).storage,
              "space_missing");
    nlohmann::json v;
    rec::to_value(same, v);
    EXPECT_EQ(v.dump(),
              R"({"channel_title":null,"channel_uid":"c","local_project_id":null,"name":"Alpha",)"
              R"("project_uid":"p","space_name":"S","storage":"ok"})");
}

}  // namespace
