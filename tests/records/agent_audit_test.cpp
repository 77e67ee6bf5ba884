// Agent audit and answer records: the upload form of queued decisions, the small command answers,
// session assets and turn attachments.
#include "records/agent_audit.hpp"

#include <gtest/gtest.h>

#include "core/record_row.hpp"
#include "golden.hpp"
#include "support/record_row.hpp"

namespace {
using namespace halvo;
using namespace halvo::records;
using records::testing::read_error;

using Cols = test::ColumnRow;

Cols audit_row(std::optional<std::string> title, std::string at) {
    Cols row;
    row.cols = {{"id", "11111111-2222-4333-8444-555555555555"},
                {"thread_id", "01J0000000000000000000000T"},
                {"request_type", "secret"},
                {"target", "/etc/x"},
                {"decision", "deny"},
                {"decided_by", "policy"},
                {"occurred_at", std::move(at)},
                {"title", std::move(title)}};
    return row;
}

TEST(AgentAuditRecords, UploadForm) {
    const auto gone = audit_event(
        rec::read_row<AuditOutboxRow>(audit_row(std::nullopt, "2026-10-24 11:15:02+02")));
    EXPECT_EQ(
        rec::write(AuditUpload{{gone}}),
        R"({"events":[{"id":"11111111-2222-4333-8444-555555555555",)"
        R"("thread_id":"01J0000000000000000000000T","agent_label":"","request_type":"secret",)"
        R"("target":"/etc/x","decision":"deny","decided_by":"policy",)"
        R"("occurred_at":"2026-10-24T09:15:02+00:00"}]})");
    const std::string sixty = "é" + std::string(59, 'a');
    const auto cut =
        audit_event(rec::read_row<AuditOutboxRow>(audit_row(sixty, "2026-10-24T09:15:02.25Z")));
    EXPECT_EQ(cut.agent_label, "é" + std::string(47, 'a'));
    EXPECT_EQ(cut.occurred_at, "2026-10-24T09:15:02.250+00:00");
    EXPECT_EQ(audit_event(rec::read_row<AuditOutboxRow>(audit_row("Orb", "2026-10-24T09:15:02Z")))
                  .agent_label,
              "Orb");
}

TEST(AgentAuditRecords, SmallAnswers) {
    EXPECT_EQ(rec::write(ProjectAgentStatus{true, {}}), R"({"active":true,"setupThreadId":null})");
    EXPECT_EQ(rec::write(std::optional<TaskRunOwner>{}), "null");
    EXPECT_EQ(rec::write(std::optional<TaskRunOwner>{TaskRunOwner{"u1", true}}),
              R"({"ownerId":"u1","runnerIsOwner":true})");
    SessionAsset a;
    a.key = "file:x";
    a.kind = "file";
    a.action = "read";
    a.title = "x";
    a.rel_path = "x.md";
    a.exists = true;
    a.first_at = a.last_at = "2026-10-24T09:15:02+00:00";
    a.source = "tool";
    EXPECT_EQ(rec::write(a),
              R"({"key":"file:x","kind":"file","action":"read","title":"x","relPath":"x.md",)"
              R"("spaceId":null,"absPath":null,"taskId":null,"appSlug":null,"collectionRel":null,)"
              R"("collectionName":null,"exists":true,"firstAt":"2026-10-24T09:15:02+00:00",)"
              R"("lastAt":"2026-10-24T09:15:02+00:00","source":"tool"})");
}

TEST(AgentAuditRecords, TurnAttachments) {
    const auto t = rec::read<TurnAttachment>(R"({"attachmentId":"a1"})");
    EXPECT_EQ(t.kind + t.name + t.mime, "");
    EXPECT_EQ(read_error<TurnAttachment>(R"({"name":"n","kind":"photo"})"),
              "missing field `attachmentId` at line 1 column 27");
    EXPECT_EQ(read_error<std::vector<TurnAttachment>>(R"([{"attachmentId":"a","mime":null}])"),
              "invalid type: null, expected a string at line 1 column 32");
    EXPECT_EQ(
        read_error<TurnAttachment>(R"([])"),
        "invalid length 0, expected struct TurnAttachment with 4 elements at line 1 column 2");
}

}  // namespace
