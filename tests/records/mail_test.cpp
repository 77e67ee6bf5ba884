// Mail records: filter normalisation and its ten-key form, addresses, compose requests.
#include "records/mail.hpp"

#include <gtest/gtest.h>

#include "golden.hpp"

namespace {
using namespace halvo;
using namespace halvo::records;
using records::testing::read_error;

TEST(MailRecords, FilterNormalisation) {
    const auto f = read_view_filters(nlohmann::json::parse(
        R"({"labelsIn":["INBOX"],"labelIds":["Label_1"],"unread":true,"read":"read"})"));
    EXPECT_EQ(f.labels_in, (std::vector<std::string>{"INBOX", "Label_1"}));
    EXPECT_EQ(f.read, ReadState::read);
    const auto g = read_view_filters(nlohmann::json::parse(R"({"inboxOnly":true})"));
    EXPECT_EQ(
        rec::write(g),
        R"({"labelsIn":[],"labelsNot":[],"categoriesIn":[],"categoriesNot":[],"read":null,)"
        R"("location":"inbox","attachment":null,"from":null,"recipient":null,"subject":null})");
    auto again = g;
    normalize(again);
    EXPECT_EQ(again, g);
    EXPECT_EQ(read_view_filters(nlohmann::json::parse(R"({"x":1})")), ViewFilters{});
    EXPECT_EQ(read_error<ViewFilters>(R"({"read":"Unread"})"),
              "unknown variant `Unread`, expected `read` or `unread` at line 1 column 17");
}

TEST(MailRecords, AddressesAndCompose) {
    EXPECT_EQ(rec::write(DriverAddress{{}, "a@b.c"}), R"({"name":null,"email":"a@b.c"})");
    EXPECT_EQ(read_error<DriverAddress>(R"({"name":"A"})"),
              "missing field `email` at line 1 column 12");
    const auto c = rec::read<ComposeInput>("{}");
    EXPECT_TRUE(c.to.empty() && c.attachments.empty() && !c.thread_id && !c.reply_to_message_id);
    EXPECT_NE(read_error<ComposeInput>(R"({"attachments":[{"name":"a","mime":"t"}]})")
                  .find("missing field `bytesB64`"),
              std::string::npos);
    EXPECT_NE(read_error<ComposeInput>(R"({"to":["a",1]})").find("expected a string"),
              std::string::npos);
    GoogleAccountStatus s;
    s.email = "a@b.c";
    EXPECT_EQ(
        rec::write(s),
        R"({"email":"a@b.c","connectedAt":"1970-01-01T00:00:00Z","lastSyncAt":null,)"
        R"("syncError":null,"gmailEnabled":false,"gmailLastSyncAt":null,"gmailSyncError":null})");
}

}  // namespace
