// Composio, project tool and publication records: defaults, written key sets,
// tagged tool users, naming rules.
#include <gtest/gtest.h>

#include "golden.hpp"
#include "records/composio.hpp"
#include "records/publication.hpp"
#include "records/tools.hpp"

namespace {
using namespace halvo;
using namespace halvo::records;
using records::testing::read_error;

TEST(ComposioRecords, DefaultsAndWrittenKeys) {
    const auto app = rec::read<composio::CatalogApp>(
        R"({"slug":"gmail","name":"Gmail","description":null,"connected":false})");
    EXPECT_EQ(app.auth_mode, "oauth");
    EXPECT_TRUE(app.categories.empty());
    EXPECT_NE(rec::write(app).find(R"("description":null)"), std::string::npos);
    const auto c = rec::read<composio::ConnectionView>(
        R"({"id":"c","toolkit":"t","name":"n","status":"ACTIVE","enabled":true})");
    EXPECT_TRUE(c.label.empty() && !c.broken && !c.is_default);
    EXPECT_NE(
        read_error<composio::ConnectionView>(R"({"id":"c","toolkit":"t","name":"n","status":"S"})")
            .find("missing field `enabled`"),
        std::string::npos);
    EXPECT_EQ(rec::write(composio::StartReq{"gmail", {}, {}}), R"({"appSlug":"gmail"})");
    EXPECT_EQ(rec::write(composio::CredentialReq{"gmail", {}, {}}),
              R"({"slug":"gmail","fields":{}})");
    EXPECT_EQ(rec::write(composio::SessionReq{}), "{}");
}

TEST(ComposioRecords, NamingRules) {
    EXPECT_EQ(composio::readable_toolkit_name("google_calendar"), "Google Calendar");
    EXPECT_EQ(composio::readable_toolkit_name("__a--b_"), "A B");
    EXPECT_EQ(composio::readable_toolkit_name(""), "");
    const auto vars = composio::header_env_vars("composio-shared-2", {{"a", "1"}, {"b", "2"}});
    ASSERT_EQ(vars.size(), 2u);
    EXPECT_EQ(std::get<2>(vars[0]), "COMPOSIO_SHARED_2_HDR_0");
    EXPECT_EQ(std::get<2>(vars[1]), "COMPOSIO_SHARED_2_HDR_1");
    EXPECT_EQ(std::get<2>(composio::header_env_vars("", {{"a", "1"}})[0]), "_HDR_0");
}

TEST(ToolRecords, CloudToolsAndShares) {
    EXPECT_TRUE(rec::read<CloudTool>(R"({"kind":"app","ref":"r","name":"n","share":null})")
                    .project_uid.empty());
    EXPECT_NE(read_error<CloudTool>(R"({"ref":"r","name":"n"})").find("missing field `kind`"),
              std::string::npos);
    const auto s = rec::read<CloudShare>(
        R"({"id":"11111111-2222-4333-8444-555555555555","sharedBy":{"workosUserId":"u"}})");
    EXPECT_TRUE(!s.connection_id && !s.label && s.disabled_tools.empty() && !s.read_only &&
                s.version == 0 && s.status.empty() && !s.has_key);
    EXPECT_EQ(rec::read<SharedKeyCopy>(R"({"headers":[]})").version, 1);
    EXPECT_EQ(
        rec::write(ShareToolReq{"app", "gmail", {}, {}, "c1", {}, false, {}}),
        R"({"kind":"app","ref":"gmail","connectionId":"c1","disabledTools":[],"readOnly":false})");
    EXPECT_NE(read_error<CloudTool>(R"(["p","app","r"])")
                  .find("invalid length 3, expected struct CloudTool with 6 elements"),
              std::string::npos);
    EXPECT_FALSE(rec::read<CloudTool>(R"(["p","app","r","n"])").share);
    EXPECT_NE(read_error<CloudTool>("[]").find("invalid length 0"), std::string::npos);
    ToolbeltItem item;
    EXPECT_NE(rec::write(item).find(R"("share":null,"sharedBy":null})"), std::string::npos);
    EXPECT_EQ(rec::write(ToolUser{tool_user::Orb{}}), R"({"kind":"orb"})");
}

TEST(PublicationRecords, AnswersAndAccess) {
    EXPECT_FALSE(rec::read<StatusResponse>("{}").publication);
    EXPECT_FALSE(rec::read<StatusResponse>(R"({"publication":null})").publication);
    EXPECT_EQ(rec::read<Publication>(R"({"id":"i","slug":"s","updatedAt":"u","url":"x"})").access,
              "public");
    EXPECT_NO_THROW(rec::read<PublicationAccess>(R"({"access":"a","entries":[],"visitors":[]})"));
    EXPECT_NE(read_error<PublicationAccess>(R"({"access":"a","entries":[]})")
                  .find("missing field `visitors`"),
              std::string::npos);
    EXPECT_NE(read_error<PagesResponse>("{}").find("missing field `publications`"),
              std::string::npos);
}

}  // namespace
