// Drive, blob store and agent data records: defaults, refusals and written text.
#include "records/drive.hpp"

#include <gtest/gtest.h>

#include "golden.hpp"

namespace {
using namespace halvo;
using namespace halvo::records;
using records::testing::read_error;

constexpr const char* kP = "11111111-2222-4333-8444-555555555555";

TEST(DriveRecords, ReadersDefaultsAndRefusals) {
    const std::string base = std::string(R"({"project_id":")") + kP + R"(","repo_bytes":1)";
    EXPECT_EQ(rec::read<CloudDriveSpace>(base + R"(,"blob_bytes":2})").agent_data_bytes, 0u);
    EXPECT_EQ(read_error<CloudDriveSpace>(base + "}"),
              "missing field `blob_bytes` at line 1 column 68");
    EXPECT_EQ(read_error<CloudDriveSpace>(base + R"(,"blob_bytes":-2})"),
              "invalid value: integer `-2`, expected u64 at line 1 column 83");
    const auto p = rec::read<PresignUploadResp>(R"({"exists":true})");
    EXPECT_FALSE(p.url);
    EXPECT_FALSE(p.checksum);
    EXPECT_NO_THROW(rec::read<PresignUploadResp>(R"({"url":null,"exists":false})"));
    EXPECT_EQ(rec::write(rec::read<StoreAnswer>("{}")),
              R"({"seq":null,"unchanged":null,"superseded":null,"newest_written_at":null,)"
              R"("url":null,"exists":null,"checksum":null})");
}

TEST(DriveRecords, WrittenText) {
    const auto d = rec::read<CloudDeletedBlob>(std::string(R"({"project_id":")") + kP +
                                               R"(","sha256":"ab","bytes":5})");
    DeletedBlobView v{d.project_id, {}, d.sha256, d.path, d.bytes};
    EXPECT_EQ(rec::write(v), std::string(R"({"project_id":")") + kP +
                                 R"(","space_name":null,"sha256":"ab","path":null,"bytes":5})");
    EXPECT_EQ(rec::write(DriveBlobUsage{d.project_id, {}, "ab", {}, 5}),
              std::string(R"({"project_id":")") + kP +
                  R"(","space_name":null,"sha256":"ab","rel_path":null,"bytes":5})");
    EXPECT_EQ(rec::write(AgentDataVersion{"a/b.json", {}, 0, "t", "c", {}}),
              R"({"path":"a/b.json","sha256":null,"size":0,"written_at":"t","client_id":"c"})");
    EXPECT_EQ(rec::write(AgentDataVersion{"a", "ff", 1, "t", "c", "AQ=="}),
              R"({"path":"a","sha256":"ff","size":1,"written_at":"t","client_id":"c",)"
              R"("content_b64":"AQ=="})");
}

TEST(DriveRecords, ManifestRows) {
    const auto r = rec::read<ManifestRow>(
        R"({"seq":1,"path":"p","bytes":2,"written_at":"2026-10-24T11:15:02+02:00","client_id":"c"})");
    EXPECT_EQ(format_rfc3339(r.written_at), "2026-10-24T09:15:02Z");
    EXPECT_EQ(read_error<ManifestRow>(
                  R"({"seq":1,"path":"p","bytes":2,"written_at":"2026-10-24T09:15:02Z"})"),
              "missing field `client_id` at line 1 column 66");
}

}  // namespace
