// Sync records: status records keep their question keys, the head and trailer readers' edge cases.
#include "records/sync.hpp"

#include <gtest/gtest.h>

#include "golden.hpp"

namespace {
using namespace halvo;
using namespace halvo::records;
using records::testing::read_error;

TEST(SyncRecords, StatusRecordsWriteQuestionsAsNull) {
    SyncStatus s;
    s.enabled = true;
    s.state = "synced";
    EXPECT_EQ(rec::write(s),
              R"({"enabled":true,"pending":0,"conflicts":0,"both_kept":false,"local_only":0,)"
              R"("awaiting_download":0,"awaiting_upload":0,"state":"synced","detail":null,)"
              R"("mass_delete":null,"scale":null,"last_synced_at":null,"remote_last_push_at":null,)"
              R"("folders_waiting":0,"files_waiting":0})");
    SyncStateEvent e;
    e.project_id = *Uuid::parse("11111111-2222-4333-8444-555555555555");
    e.state = "paused";
    e.scale = ScaleAsk{3, 1, 40, {"a.md"}};
    EXPECT_EQ(
        rec::write(e),
        R"({"project_id":"11111111-2222-4333-8444-555555555555","state":"paused",)"
        R"("pending":0,"conflicts":0,"both_kept":false,"local_only":0,"awaiting_download":0,)"
        R"("awaiting_upload":0,"detail":null,"last_synced_at":null,"remote_last_push_at":null,)"
        R"("mass_delete":null,"scale":{"files":3,"removed":1,"ageDays":40,"sample":["a.md"]},)"
        R"("folders_waiting":0,"files_waiting":0})");
    EXPECT_EQ(rec::write(TwoVersionsDoc{"a.md", {}, "path"}),
              R"({"relPath":"a.md","copyRelPath":null,"mineAt":"path"})");
}

TEST(SyncRecords, HeadReaders) {
    EXPECT_FALSE(rec::read<HeadStatus>("{}").ref);
    const auto held = rec::read<HeadStatus>(R"({"ref":{"hold":null}})");
    ASSERT_TRUE(held.ref);
    EXPECT_FALSE(held.ref->hold);
    const auto reason_only = rec::read<HeadStatus>(R"({"ref":{"hold":{"reason":"x"}}})");
    EXPECT_FALSE(reason_only.ref->hold->detail);
    EXPECT_EQ(read_error<HeadHold>(R"({"detail":1})"),
              "missing field `reason` at line 1 column 12");
    EXPECT_EQ(rec::read<HeadHold>(R"(["r"])").reason, "r");
    EXPECT_EQ(read_error<HeadStatus>("[]"),
              "invalid length 0, expected struct HeadStatus with 1 element at line 1 column 2");
    EXPECT_EQ(read_error<HeadHold>("[]"),
              "invalid length 0, expected struct HeadHold with 2 elements at line 1 column 2");
    EXPECT_EQ(read_error<RepoEvent>(R"({"projectId":"nope"})"),
              "UUID parsing failed: invalid character: expected an optional prefix of `urn:uuid:` "
              "followed by [0-9a-fA-F-], found `n` at 1 at line 1 column 19");
}

TEST(SyncRecords, ConflictTrailer) {
    const auto t = rec::read<ConflictTrailer>(R"({"path":"a.md","client":"c"})");
    EXPECT_FALSE(t.copy || t.kept_by || t.copy_by);
    EXPECT_EQ(read_error<ConflictTrailer>(R"({"path":"a.md"})"),
              "missing field `client` at line 1 column 15");
    EXPECT_EQ(read_error<ConflictTrailer>(R"({"path":"a","path":"b","client":"c"})"),
              "duplicate field `path` at line 1 column 18");
}

}  // namespace
