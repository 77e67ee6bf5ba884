// The cloud client's small records through the record codec: defaults, nulls, the array form,
// bad numbers and UUIDs, and the written form of the deleted-workspace notice.
#include <gtest/gtest.h>

#include "cloud/records.hpp"
#include "core/error.hpp"

namespace halvo::test {
namespace {

using cloud::CloudTranscription;
using cloud::WorkspaceDeleted;

TEST(CloudRecords, Transcription) {
    auto t = rec::read<CloudTranscription>(R"({"text":"hi"})");
    EXPECT_EQ(t.text, "hi");
    EXPECT_FALSE(t.language);
    EXPECT_TRUE(t.segments.empty());
    auto full = rec::read<CloudTranscription>(
        R"({"segments":[{"start_ms":0,"end_ms":0,"text":"a"}],"language":null,"text":"a","extra":1})");
    ASSERT_EQ(full.segments.size(), 1u);
    EXPECT_EQ(full.segments[0], (cloud::CloudSegment{0, 0, "a"}));
    for (const auto* bad : {R"({"text":"a","segments":null})", R"({"language":"en"})",
                            R"({"text":"a","segments":[{"start_ms":-5,"end_ms":1,"text":"x"}]})",
                            R"({"text":"a","segments":[{"start_ms":1.5,"end_ms":1,"text":"x"}]})",
                            R"({"text":"a","text":"b"})"})
        EXPECT_THROW(rec::read<CloudTranscription>(bad), Error) << bad;
}

TEST(CloudRecords, WorkspaceDeletedReadsDefaultsAndWritesAllKeys) {
    auto w = rec::read<WorkspaceDeleted>(R"({"name":"Acme","deleted_at":"2026-01-02T03:04:05Z"})");
    EXPECT_FALSE(w.by_me);
    EXPECT_EQ(w.via, "");
    EXPECT_FALSE(w.deleted_by_name);
    EXPECT_EQ(rec::write(w),
              R"({"name":"Acme","deleted_at":"2026-01-02T03:04:05Z","deleted_by_name":null,)"
              R"("by_me":false,"via":"","restorable_until":null,"purged":false})");
    auto from_array = rec::read<WorkspaceDeleted>(R"(["Acme","2026-01-02T03:04:05Z"])");
    EXPECT_EQ(rec::write(from_array), rec::write(w));
    EXPECT_THROW(rec::read<WorkspaceDeleted>(R"(["a","b",null,false,"",null,false,"extra"])"),
                 Error);
}

TEST(CloudRecords, DriveFreeItemNeedsAUuid) {
    auto item = rec::read<cloud::DriveFreeItem>(
        R"({"project_id":"0190c5a4-1a2b-4c3d-8e9f-a0b1c2d3e4f5","sha256":"ab"})");
    EXPECT_EQ(item.sha256, "ab");
    try {
        rec::read<cloud::DriveFreeItem>(R"({"project_id":"nope","sha256":"ab"})");
        FAIL();
    } catch (const Error& e) {
        EXPECT_NE(e.display().find("UUID parsing failed: "), std::string::npos) << e.display();
    }
}

TEST(CloudRecords, SmallRecordsAndPolicyKeys) {
    auto f = rec::read<cloud::TemplateFile>(R"(["a.md","# A"])");
    EXPECT_EQ(f.path, "a.md");
    auto a = rec::read<cloud::AccessEntry>(R"({"kind":"email","value":"a@b.c"})");
    EXPECT_EQ(a.value, "a@b.c");
    EXPECT_TRUE(cloud::is_org_policy_key("require_sandbox"));
    EXPECT_FALSE(cloud::is_org_policy_key("visibility"));
    EXPECT_FALSE(cloud::is_org_policy_key("Posture"));
}

}  // namespace
}  // namespace halvo::test
