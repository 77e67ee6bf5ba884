// Pure pieces of sign-in: PKCE and state, the identity service's addresses, the result page, the
// callback parameters, the token claims and the Retry-After reading.
#include <gtest/gtest.h>

#include <set>

#include "auth/authorize.hpp"
#include "auth/exchange.hpp"
#include "auth/loopback.hpp"
#include "auth/refresh.hpp"
#include "core/text.hpp"
#include "fakes/identity/fake_identity.hpp"
#include "session/session.hpp"
#include "support/test_support.hpp"

using namespace halvo;
using namespace halvo::auth;

namespace {

std::string claims_token(const std::string& claims_segment) {
    return "h." + claims_segment + ".s";
}
std::string claims(const std::string& json) {
    return text::base64_encode(json, true, false);
}

}  // namespace

TEST(Pkce, PairAndStateHaveTheirLengthsAlphabetAndChallenge) {
    std::set<std::string> seen;
    for (int i = 0; i < 20; ++i) {
        auto p = pkce_pair();
        EXPECT_EQ(p.verifier.size(), 43u);
        EXPECT_EQ(p.challenge.size(), 43u);
        EXPECT_EQ(p.challenge, pkce_challenge(p.verifier));
        auto state = random_url_token();
        EXPECT_EQ(state.size(), 22u);
        for (const auto& t : {p.verifier, p.challenge, state})
            EXPECT_EQ(t.find_first_not_of(
                          "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_"),
                      std::string::npos);
        EXPECT_TRUE(seen.insert(p.verifier).second);
        EXPECT_TRUE(seen.insert(state).second);
    }
    // RFC 7636 appendix B.
    EXPECT_EQ(pkce_challenge("dBjftJeZ4CVP-mB92K27uhbUJU1p1r_wW1gFWFOEjXk"),
              "E9Melhoa2OwvFrEMTJguCHaoeK1t8URWbuGJSstw-cM");
}

TEST(AuthorizeUrl, CarriesTheEightPairsInOrder) {
    test::ScopedEnv env{{"HALVO_UNSAFE_ENV", "1"}, {"WORKOS_API_URL", "https://idp.example"}};
    EXPECT_EQ(workos_authorize_url("c", "http://127.0.0.1:4280/callback", "x", "y"),
              "https://idp.example/user_management/authorize?client_id=c&redirect_uri=http%3A%2F%"
              "2F127.0.0.1%3A4280%2Fcallback&response_type=code&provider=authkit&max_age=0&code_"
              "challenge=x&code_challenge_method=S256&state=y");
    EXPECT_EQ(workos_logout_url("s 1", "r/s?t"),
              "https://idp.example/user_management/sessions/logout?session_id=s+1&return_to=r%2Fs%"
              "3Ft");
}

TEST(AuthorizeUrl, SignOutCarriesTheTokensSessionId) {
    test::ScopedEnv env{{"HALVO_UNSAFE_ENV", "1"},
                        {"WORKOS_API_URL", "https://idp.example"},
                        {"CLOUD_URL", "https://cloud.example//"}};
    auto token = fakes::FakeIdentity::make_token(1, "org_1", "session_9");
    EXPECT_EQ(sign_out_url(token),
              "https://idp.example/user_management/sessions/logout?session_id=session_9&return_to="
              "https%3A%2F%2Fcloud.example%2Fsigned-out");
    EXPECT_EQ(sign_out_url("h." + text::base64_encode(R"({"sub":"u"})", true, false) + ".s"),
              std::nullopt);
}

TEST(AuthorizeUrl, IdentityAddressOverrideNeedsTheGate) {
    test::ScopedEnv env{{"HALVO_UNSAFE_ENV", std::nullopt}, {"WORKOS_API_URL", "http://evil"}};
    EXPECT_EQ(workos_authorize_url("c", "r", "x", "y").rfind("http://evil", 0), std::string::npos);
}

TEST(CallbackPage, MarkGetsItsAttributesOnceAndNoComment) {
    auto page = callback_page_html("T", "B");
    EXPECT_EQ(page.find("<!--"), std::string::npos);
    EXPECT_EQ(page.back(), '\n');
    auto first = page.find("<svg ");
    ASSERT_NE(first, std::string::npos);
    std::string attrs = "<svg class=\"mark\" role=\"img\" aria-label=\"Kaddis\" ";
    EXPECT_EQ(page.substr(first, attrs.size()), attrs);
    EXPECT_EQ(page.find("class=\"mark\"", first + 10), std::string::npos);
    EXPECT_NE(page.find("<h1>T</h1><p>B</p></div></body></html>\n"), std::string::npos);
    EXPECT_NE(page.find("<title>Kaddis</title>"), std::string::npos);
}

TEST(CallbackParams, ReadsLastCodeLastStateFirstError) {
    struct Case {
        std::string target;
        std::optional<std::string> code, state, error;
    };
    std::vector<Case> cases = {
        {"/callback?code=A&state=S", "A", "S", {}},
        {"/callback?code=A&code=B&state=S", "B", "S", {}},
        {"/callback?code=A&state=T&state=S", "A", "S", {}},
        {"/callback?error=e1&error=e2", {}, {}, "e1"},
        {"/callback?code=A%2BB&state=S", "A+B", "S", {}},
        {"/callback?code=A+B", "A B", {}, {}},
        {"/callback?code=&state=S", "", "S", {}},
        {"/callback?code&state", "", "", {}},
        {"/favicon.ico", {}, {}, {}},
        {"/elsewhere?code=A&state=S", "A", "S", {}},
        {"/callback?code=%FF", "\xEF\xBF\xBD", {}, {}},
        {"/callback?Code=A&STATE=S", {}, {}, {}},
        {"http://other/callback?code=A", {}, {}, {}},
    };
    for (const auto& c : cases) {
        auto p = callback_params(c.target);
        EXPECT_EQ(p.code, c.code) << c.target;
        EXPECT_EQ(p.state, c.state) << c.target;
        EXPECT_EQ(p.error, c.error) << c.target;
    }
}

TEST(TokenClaims, OrganisationClaimIsReadStrictly) {
    struct Case {
        std::string token;
        std::optional<std::string> org;
    };
    std::vector<Case> cases = {
        {claims_token(claims(R"({"org_id":"org_1","sub":"u"})")), "org_1"},
        {"h." + claims(R"({"org_id":"org_1"})"), "org_1"},  // two segments: to the end
        {"no-dot-at-all", std::nullopt},
        {claims_token(text::base64_encode(R"({"org_id":"org_1"})", true, true) + "="),
         std::nullopt},
        {claims_token(text::base64_encode(R"({"org_id":"~~~"})", false, false)), std::nullopt},
        {claims_token(text::base64_encode(R"({"org_id":"???"})", false, false)), std::nullopt},
        {"x..", std::nullopt},
        {claims_token(claims(R"({"org_id":null})")), std::nullopt},
        {claims_token(claims(R"({"org_id":5})")), std::nullopt},
        {claims_token(claims(R"({})")), std::nullopt},
        {claims_token(claims(R"({"a":{"org_id":"x"}})")), std::nullopt},
        {claims_token(claims(R"({"org_id":"x"} junk)")), std::nullopt},
        {claims_token(claims(R"(  {"org_id":"x"}  )")), "x"},
    };
    for (const auto& c : cases) EXPECT_EQ(session::token_org_id(c.token), c.org) << c.token;
    // A last character with unused bits set is not the strict form.
    auto good = claims(R"({"org_id":"x"})");
    ASSERT_NE(good.size() % 4, 0u);
    auto bad = good;
    bad.back() = static_cast<char>(bad.back() + 1);
    EXPECT_EQ(session::token_org_id(claims_token(bad)), std::nullopt);
}

TEST(TokenClaims, StaleUnlessExpiryIsAWholeNumberMoreThanThirtySecondsAway) {
    auto now = std::chrono::system_clock::time_point(std::chrono::seconds(1'700'000'000));
    struct Case {
        std::string token;
        bool stale;
    };
    auto exp = [](const std::string& v) { return claims_token(claims(R"({"exp":)" + v + "}")); };
    std::vector<Case> cases = {
        {exp("1700000030"), true},
        {exp("1700000031"), false},
        {exp("1700000031.0"), true},
        {exp("1.7e9"), true},
        {exp("99999999999999999999"), true},
        {exp("9223372036854775807"), false},
        {exp("-9223372036854775808"), true},
        {exp("\"1700009999\""), true},
        {claims_token(claims(R"({"sub":"u"})")), true},
        {claims_token(claims("[1]")), true},
        {claims_token(claims("not json")), true},
        {claims_token(text::base64_encode(R"({"exp":18000000000})", true, true)), true},
        {"nodot", true},
    };
    for (const auto& c : cases) EXPECT_EQ(token_is_stale_at(c.token, now), c.stale) << c.token;
}

TEST(RetryAfter, WholeSecondsCappedAtThreeHundred) {
    struct Case {
        std::optional<std::string> value;
        std::optional<std::uint64_t> secs;
    };
    std::vector<Case> cases = {
        {"120", 120},
        {"1000", 300},
        {"0", 0},
        {" 45 ", 45},
        {"+45", 45},
        {"\t45", 45},
        {std::nullopt, std::nullopt},
        {"Wed, 21 Oct 2015 07:28:00 GMT", std::nullopt},
        {"-5", std::nullopt},
        {"1.5", std::nullopt},
        {"abc", std::nullopt},
        {"+", std::nullopt},
        {"", std::nullopt},
        {"99999999999999999999999", std::nullopt},
        {"4\x01"
         "5",
         std::nullopt},
    };
    for (const auto& c : cases) {
        std::vector<std::pair<std::string, std::string>> headers = {{"Content-Type", "x"}};
        if (c.value) headers.emplace_back("retry-AFTER", *c.value);
        EXPECT_EQ(workos_retry_after(headers), c.secs) << c.value.value_or("<none>");
    }
}
