// Gmail answers: empty pages, history entries, MIME trees with the depth limit, drafts, headers.
#include "records/gmail.hpp"

#include <gtest/gtest.h>

#include "golden.hpp"

namespace {
using namespace halvo;
using namespace halvo::records;
using records::testing::read_error;

TEST(GmailRecords, PagesAndHistory) {
    const auto page = rec::read<GThreadList>(R"({"resultSizeEstimate":0})");
    EXPECT_TRUE(page.threads.empty());
    EXPECT_FALSE(page.next_page_token);
    const auto h = rec::read<GHistoryList>(R"({"historyId":"77"})");
    EXPECT_TRUE(h.history.empty());
    EXPECT_EQ(h.history_id, "77");
    const auto e = rec::read<GHistoryList>(R"({"history":[{"id":"1","messages":[{"id":"m"}]}]})");
    EXPECT_TRUE(e.history.at(0).messages_added.empty() && e.history.at(0).labels_removed.empty());
    EXPECT_EQ(read_error<GThreadRef>("[]"),
              "invalid length 0, expected struct GThreadRef with 1 element at line 1 column 2");
    EXPECT_EQ(read_error<GThreadList>(R"({"threads":[{"snippet":"s"}]})"),
              "missing field `id` at line 1 column 27");
}

TEST(GmailRecords, MimeTrees) {
    const auto t = rec::read<GFullThread>(
        R"({"id":"t","messages":[{"id":"m","payload":{"mimeType":"text/plain","body":{"attachmentId":"a"}}}]})");
    const auto& part = *t.messages.at(0).payload;
    EXPECT_TRUE(part.parts.empty());
    EXPECT_EQ(part.body->size, 0);
    EXPECT_FALSE(part.body->data);
    EXPECT_NE(read_error<GFullThread>(
                  R"({"id":"t","messages":[{"id":"m","payload":{"body":{"size":12.5}}}]})")
                  .find("invalid type: floating point `12.5`, expected i64"),
              std::string::npos);
    std::string deep = R"({"id":"t","messages":[{"id":"m","payload":)";
    for (int i = 0; i < 70; ++i) deep += R"({"parts":[)";
    deep += "{}";
    for (int i = 0; i < 70; ++i) deep += "]}";
    deep += "}]}";
    EXPECT_NE(read_error<GFullThread>(deep).find("recursion limit exceeded"), std::string::npos);
    EXPECT_NE(read_error<GThread>(
                  R"({"id":"t","messages":[{"id":"m","payload":{"headers":[{"name":"From"}]}}]})")
                  .find("missing field `value`"),
              std::string::npos);
}

TEST(GmailRecords, DraftsAndLabels) {
    EXPECT_FALSE(rec::read<GDraftList>(R"({"drafts":[{"id":"d"}]})").drafts.at(0).message);
    EXPECT_NE(
        read_error<GDraftList>(R"({"drafts":[{"message":{"id":"m"}}]})").find("missing field `id`"),
        std::string::npos);
    const auto l = rec::read<GLabelList>(R"({"labels":[{"id":"L","name":"n","zz":{"q":[1]}}]})");
    EXPECT_EQ(l.labels.at(0).dump(), R"({"id":"L","name":"n","zz":{"q":[1]}})");
}

}  // namespace
