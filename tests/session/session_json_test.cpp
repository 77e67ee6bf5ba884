// The session record's JSON form and the organisation claim of access tokens.
#include <gtest/gtest.h>

#include "core/error.hpp"
#include "core/text.hpp"
#include "session/session.hpp"

using namespace halvo;
using session::Session;

TEST(SessionJson, WritesCompactInOrderWithNullNames) {
    Session s{"at", "rt", {"user_1", "a@b.c", std::nullopt, std::nullopt}};
    auto text = session::session_to_json(s);
    EXPECT_EQ(
        text,
        R"({"access_token":"at","refresh_token":"rt","user":{"id":"user_1","email":"a@b.c","first_name":null,"last_name":null}})");
    EXPECT_EQ(session::session_from_json(text), s);
}

TEST(SessionJson, ReadingRules) {
    Session want{"at", "rt", {"u", "e", "Ana", std::nullopt}};
    for (
        const char* ok : {
            R"({"user":{"email":"e","id":"u","first_name":"Ana"},"refresh_token":"rt","access_token":"at","x":1})",
            R"(["at","rt",["u","e","Ana",null]])",
            R"(["at","rt",{"id":"u","email":"e","first_name":"Ana","last_name":null}])",
        })
        EXPECT_EQ(session::session_from_json(ok), want) << ok;
    for (
        const char* bad : {
            R"({"access_token":"at","refresh_token":"rt"})",
            R"({"access_token":"at","access_token":"x","refresh_token":"rt","user":{"id":"u","email":"e"}})",
            R"({"access_token":"at","refresh_token":"rt","user":{"id":"u","id":"v","email":"e"}})",
            R"({"access_token":1,"refresh_token":"rt","user":{"id":"u","email":"e"}})",
            R"({"access_token":"at","refresh_token":"rt","user":{"id":"u"}})",
            R"(["at","rt"])",
            "not json",
        })
        EXPECT_THROW(session::session_from_json(bad), Error) << bad;
}

TEST(SessionJson, TokenOrgClaim) {
    auto tok = [](const std::string& payload) {
        return "h." + text::base64_encode(payload, true, false) + ".sig";
    };
    EXPECT_EQ(session::token_org_id(tok(R"({"org_id":"42"})")), "42");
    EXPECT_EQ(session::token_org_id(tok(R"({"org_id":42})")), std::nullopt);
    EXPECT_EQ(session::token_org_id(tok(R"({"sub":"u"})")), std::nullopt);
    EXPECT_EQ(session::token_org_id(tok("[1]")), std::nullopt);
    EXPECT_EQ(
        session::token_org_id("h." + text::base64_encode(R"({"org_id":"4"})", true, true) + ".s"),
        std::nullopt);  // padded: "=" not allowed
    EXPECT_EQ(session::token_org_id("only.one"), std::nullopt);
    EXPECT_EQ(session::token_org_id("a.!!.b"), std::nullopt);
}
