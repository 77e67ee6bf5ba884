// A cloud call refused with 401 through the real session layer (stores, refresh lock, identity
// exchange): a token the cloud revoked early is renewed, but a token renewed moments ago is not
// renewed again, so a route that refuses for another reason cannot rotate tokens on every call.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "auth/settings.hpp"
#include "auth_fixture.hpp"
#include "cloud/call.hpp"

using namespace halvo;
using fakes::Answer;
using json = nlohmann::json;

namespace {

class CloudRefusal : public test::AuthWorld {
  protected:
    void SetUp() override {
        AuthWorld::SetUp();
        auth::sign_in_config().clock = &clock;
    }
    void TearDown() override {
        auth::sign_in_config().clock = &system_clock();
        AuthWorld::TearDown();
    }
    // The status of the cloud's error, or 0 when the call succeeded.
    int call_status() {
        try {
            cloud::cloud_json_request<json>(*access_, "GET", "/me");
            return 0;
        } catch (const std::exception& e) {
            auto rec = cloud::cloud_api_error(e);
            return rec ? rec->status : -1;
        }
    }
    std::vector<std::string> bearers() {
        std::vector<std::string> out;
        for (const auto& r : cloud_->requests())
            if (r.target == "/me") out.push_back(r.header("Authorization").value_or(""));
        return out;
    }
    ManualClock clock;
};

}  // namespace

TEST_F(CloudRefusal, AFreshTokenRevokedEarlyIsRenewedAndTheCallSucceeds) {
    auto fresh = seed(ada_.id);
    cloud_->script("GET", "/me", {Answer::json(401, "{}"), Answer::json(200, R"({"ok":1})")});
    EXPECT_EQ(call_status(), 0);
    EXPECT_EQ(idp_->count("refresh_token"), 1);
    auto sent = bearers();
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[0], "Bearer " + fresh.access_token);
    EXPECT_NE(sent[1], sent[0]);
    EXPECT_NE(store()->load()->refresh_token, fresh.refresh_token);
}

TEST_F(CloudRefusal, ARouteThatAlwaysRefusesRotatesTokensAtMostOncePerMinute) {
    seed(ada_.id);
    cloud_->on("GET", "/me", Answer::json(401, R"({"message":"not for you"})"));
    // First call: the fresh token may have been revoked early, so one renewal; the resend is
    // refused too and the call fails with the cloud's 401.
    EXPECT_EQ(call_status(), 401);
    EXPECT_EQ(idp_->count("refresh_token"), 1);
    auto renewed = *store()->load();

    // Calls within the minute keep the renewed session: the resend carries the same token.
    for (int i = 0; i < 3; ++i) {
        cloud_->clear_log();
        EXPECT_EQ(call_status(), 401);
        auto sent = bearers();
        ASSERT_EQ(sent.size(), 2u);
        EXPECT_EQ(sent[0], "Bearer " + renewed.access_token);
        EXPECT_EQ(sent[1], sent[0]);
        clock.advance(std::chrono::seconds(15));
    }
    EXPECT_EQ(idp_->count("refresh_token"), 1);
    EXPECT_EQ(*store()->load(), renewed);

    // Once the renewal is a minute old, a refusal is trusted again.
    clock.advance(std::chrono::seconds(15));
    EXPECT_EQ(call_status(), 401);
    EXPECT_EQ(idp_->count("refresh_token"), 2);
}
