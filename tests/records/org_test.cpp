// Organisation and account records: reader defaults and refusals, written text of profile,
// notices and members.
#include "records/org.hpp"

#include <gtest/gtest.h>

#include "golden.hpp"

namespace {
using namespace halvo;
using namespace halvo::records;
using records::testing::read_error;

TEST(OrgRecords, ReaderDefaultsAndRefusals) {
    const auto ctx = rec::read<SpaceScopeContext>(R"({"canManageWorkspace":true})");
    EXPECT_TRUE(ctx.can_manage_workspace);
    EXPECT_FALSE(ctx.can_share_workspace_skills || ctx.members_share_skills || ctx.is_org_admin);
    EXPECT_EQ(read_error<SpaceScopeContext>("{}"),
              "missing field `canManageWorkspace` at line 1 column 2");
    EXPECT_TRUE(rec::read<CheckAnswer>("{}").notices.empty());
    EXPECT_TRUE(rec::read<CheckAnswer>("[]").notices.empty());
    EXPECT_FALSE(rec::read<ReceiptAnswer>("{}").ok);
    EXPECT_FALSE(rec::read<FolderOpReply>(R"({"op":null})").op);
    EXPECT_FALSE(rec::read<FolderOp>(R"({"op":"retire"})").deleted_folder);
    const auto m = rec::read<Member>(R"({"role":"member"})");
    EXPECT_EQ(m.status, "active");
    EXPECT_FALSE(m.is_owner);
    EXPECT_EQ(read_error<Member>(R"({"status":"active"})"),
              "missing field `role` at line 1 column 19");
    EXPECT_EQ(read_error<resolve::OrgRef>("[]"),
              "invalid length 0, expected struct OrgRef with 1 element at line 1 column 2");
    EXPECT_EQ(read_error<OrgRef>(R"(["o"])"),
              "invalid length 1, expected struct OrgRef with 2 elements at line 1 column 5");
}

TEST(OrgRecords, ProfileWritesAllThirteenKeys) {
    EXPECT_EQ(rec::write(rec::read<Profile>("{}")),
              R"({"orbColor":null,"orbConfig":null,"attributionSource":null,)"
              R"("attributionDetail":null,"onboardedAt":null,"telemetryOptOut":null,"title":null,)"
              R"("timezone":null,"locale":null,"notificationPrefs":null,"orbAgentPrefs":null,)"
              R"("agentSessionDefaults":null,"tipsUsed":[]})");
}

TEST(OrgRecords, NoticesAndMembersWrittenText) {
    const auto n = rec::read<WireNotice>(
        R"({"id":"11111111-2222-4333-8444-555555555555","severity":"warn","title":"T","body":"B",)"
        R"("starts_at":"2026-10-24T09:15:02+00:00","ends_at":"2026-10-25T00:00:00.5Z"})");
    NoticeView v{n.id,         n.severity,  n.title,   n.body, n.action_label,
                 n.action_url, n.starts_at, n.ends_at, {}};
    EXPECT_EQ(rec::write(v),
              R"({"id":"11111111-2222-4333-8444-555555555555","severity":"warn","title":"T",)"
              R"("body":"B","actionLabel":null,"actionUrl":null,"startsAt":"2026-10-24T09:15:02Z",)"
              R"("endsAt":"2026-10-25T00:00:00.500Z","shownAt":null})");
    EXPECT_EQ(read_error<WireNotice>(
                  R"({"id":"11111111-2222-4333-8444-555555555555","severity":"w","title":"T",)"
                  R"("body":"B","starts_at":"2026-10-24","ends_at":"2026-10-25T00:00:00Z"})"),
              "premature end of input at line 1 column 107");
    EXPECT_EQ(rec::write(Member{{}, "N", {}, "admin", "active", {}, {}, true}),
              R"({"workos_user_id":null,"name":"N","email":null,"role":"admin","status":"active",)"
              R"("invitation_id":null,"expires_at":null,"is_owner":true})");
}

}  // namespace
