// Chat records: the cloud message and channel readers' edge cases, the front-end entries' written
// text, the untagged transcript payload and the mirror rows.
#include "records/chat.hpp"

#include <gtest/gtest.h>

#include <algorithm>

#include "golden.hpp"

namespace {
using namespace halvo;
using namespace halvo::records;
using records::testing::read_error;

constexpr const char* kId = "11111111-2222-4333-8444-555555555555";
constexpr const char* kCh = "aaaaaaaa-bbbb-4ccc-8ddd-eeeeeeeeeeee";
constexpr const char* kClient = "99999999-8888-4777-8666-555555555555";

std::string minimal(std::string_view extra = "") {
    return std::string(R"({"id":")") + kId + R"(","channelId":")" + kCh +
           R"(","authorId":"u1","content":"hi","clientMsgId":")" + kClient +
           R"(","createdAt":"2026-10-24T09:15:02.25Z")" + std::string(extra) + "}";
}

TEST(ChatRecords, CloudMessageMinimalAndDefaults) {
    const auto m = rec::read<CloudMessage>(minimal());
    EXPECT_EQ(m.id.hyphenated(), kId);
    EXPECT_FALSE(m.channel_seq || m.author_type || m.state || m.reply_to || m.edited_at ||
                 m.metadata);
    EXPECT_TRUE(m.thread_followers.empty());
    EXPECT_FALSE(m.broadcast);
    EXPECT_EQ(rec::read<CloudMessage>(minimal(R"(,"channelSeq":null,"metadata":null)")).metadata,
              std::nullopt);
    EXPECT_EQ(rec::read<CloudMessage>(minimal(R"(,"channelSeq":-1)")).channel_seq, -1);
    EXPECT_EQ(*rec::read<CloudMessage>(minimal(R"(,"metadata":3)")).metadata, 3);
    const auto meta = rec::read<CloudMessage>(minimal(R"(,"metadata":{"circle":{"state":"x"}})"));
    EXPECT_EQ((*meta.metadata)["circle"]["state"], "x");
    const auto skipped =
        rec::read<CloudMessage>(minimal(R"(,"authorName":"A","reactions":[{"a":{"b":[1,2]}}])"));
    EXPECT_EQ(skipped.content, "hi");
}

TEST(ChatRecords, CloudMessageErrors) {
    struct Case {
        std::string text, error;
    };
    const std::string no_created = std::string(R"({"id":")") + kId + R"(","channelId":")" + kCh +
                                   R"(","authorId":"u1","content":"hi","clientMsgId":")" + kClient +
                                   R"("})";
    const std::string arr6 =
        std::string(R"([")") + kId + R"(",")" + kCh + R"(",1,"u","c",")" + kClient + R"("])";
    const Case cases[] = {
        {no_created, "missing field `createdAt` at line 1 column 180"},
        {R"({"content":"x"})", "missing field `id` at line 1 column 15"},
        {minimal(R"(,"channelSeq":7.0)"),
         "invalid type: floating point `7.0`, expected i64 at line 1 column 234"},
        {minimal(R"(,"threadFollowers":null)"),
         "invalid type: null, expected a sequence at line 1 column 240"},
        {minimal(R"(,"broadcast":null)"),
         "invalid type: null, expected a boolean at line 1 column 234"},
        {minimal(R"(,"content":"again")"), "duplicate field `content` at line 1 column 227"},
        {arr6,
         "invalid length 6, expected struct CloudMessage with 14 elements at line 1 column 128"},
        {"5", "invalid type: integer `5`, expected struct CloudMessage at line 1 column 1"},
        {minimal() + " x", "trailing characters at line 1 column 220"},
    };
    for (const auto& c : cases) EXPECT_EQ(read_error<CloudMessage>(c.text), c.error) << c.text;
}

TEST(ChatRecords, CloudMessageArrayFormAndUuidSpellings) {
    const std::string arr7 = std::string(R"([")") + kId + R"(","{)" + kCh + R"(}",null,"u","c",")" +
                             "99999999888847778666555555555555" + R"(","t"])";
    const auto m = rec::read<CloudMessage>(arr7);
    EXPECT_EQ(m.channel_id.hyphenated(), kCh);
    EXPECT_EQ(m.client_msg_id.hyphenated(), kClient);
    std::string arr15 =
        arr7.substr(0, arr7.size() - 1) + R"(,null,null,null,null,null,[],false,1])";
    EXPECT_EQ(read_error<CloudMessage>(arr15), "trailing characters at line 1 column 168");
}

TEST(ChatRecords, ThreadTranscriptPayload) {
    const auto page = rec::read<ThreadTranscriptPayload>(R"({"messages":[)" + minimal() + "]}");
    EXPECT_EQ(page.value.index(), 0u);
    const auto list = rec::read<ThreadTranscriptPayload>("[" + minimal() + "]");
    EXPECT_EQ(std::get<1>(list.value).size(), 1u);
    const std::string bad_second = R"({"messages":[)" + minimal() + R"(,{"id":")" + kId + R"("}]})";
    EXPECT_EQ(read_error<ThreadTranscriptPayload>(bad_second),
              "data did not match any variant of untagged enum ThreadTranscriptPayload at line 1 "
              "column " +
                  std::to_string(bad_second.size()));
}

TEST(ChatRecords, CloudChannelEdgeCases) {
    const std::string base = std::string(R"({"id":")") + kCh + R"(","seq":10,"unread":3)";
    const auto c = rec::read<CloudChannel>(base + "}");
    EXPECT_TRUE(c.peers.empty() && c.orgs.empty());
    EXPECT_EQ(c.mentions, 0);
    EXPECT_FALSE(c.host_deleted || c.dm_key || c.last_read_seq);
    EXPECT_EQ(read_error<CloudChannel>(base + R"(,"mentions":null})"),
              "invalid type: null, expected i64 at line 1 column 80");
    EXPECT_NO_THROW(rec::read<CloudChannel>(base + R"(,"dmKey":null,"lastReadSeq":null})"));
    EXPECT_EQ(read_error<CloudChannel>(base + R"(,"title":"a","title":"a"})"),
              "duplicate field `title` at line 1 column 84");
    EXPECT_EQ(
        read_error<CloudChannel>(std::string(R"({"id":")") + kCh + R"(","seq":1e3,"unread":3})"),
        "invalid type: floating point `1000.0`, expected i64 at line 1 column 54");
    const auto orgs = rec::read<CloudChannel>(base + R"(,"orgs":["a",1,{"x":[]},[2]]})");
    EXPECT_EQ(orgs.orgs.size(), 4u);
    EXPECT_EQ(read_error<std::vector<CloudChannel>>("[" + base + "},{\"id\":\"x\"}]"),
              "UUID parsing failed: invalid character: expected an optional prefix of `urn:uuid:` "
              "followed by [0-9a-fA-F-], found `x` at 1 at line 1 column 76");
}

TEST(ChatRecords, FrontEndEntriesWriteEveryKey) {
    DmChannelEntry e;
    e.id = *Uuid::parse(kCh);
    e.updated_at = Timestamp(std::chrono::seconds(1792833302));
    e.kind = "dm";
    EXPECT_EQ(rec::write(e),
              std::string(R"({"id":")") + kCh +
                  R"(","dmKey":null,"peers":[],"displayName":null,"lastSeq":0,"lastReadSeq":0,)"
                  R"("unread":0,"updatedAt":"2026-10-24T09:15:02Z","notifyLevel":null,)"
                  R"("mutedUntil":null,"kind":"dm","title":null,"orgs":[],"frozenSeq":null,)"
                  R"("hostDeleted":false,"archivedAt":null,"mentions":0})");
    EXPECT_EQ(rec::write(MessageLocation{}), R"({"seq":null,"replyTo":null})");
    ChannelReplyMessage r{*Uuid::parse(kId), 4, "agent", "a1", std::nullopt, "x", "done", "t"};
    nlohmann::json v;
    rec::to_value(r, v);
    EXPECT_EQ(v.dump(), std::string(R"({"authorId":"a1","authorName":null,"authorType":"agent",)") +
                            R"("channelSeq":4,"content":"x","createdAt":"t","id":")" + kId +
                            R"(","state":"done"})");
    EXPECT_EQ(rec::write(NotificationClick{"dm", "c", {}, {}, {}, {}}),
              R"({"class":"dm","channelId":"c","messageId":null,"threadRootId":null,)"
              R"("agentThreadId":null,"projectId":null})");
}

}  // namespace
