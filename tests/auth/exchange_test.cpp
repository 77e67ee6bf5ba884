// The refresh exchange against the fake identity service: classification, retries inside the
// replay grace, the request's form, saving and the restored signal.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "auth/exchange.hpp"
#include "auth/expiry.hpp"
#include "auth/settings.hpp"
#include "auth_fixture.hpp"
#include "core/log.hpp"
#include "http/client.hpp"

using namespace halvo;
using namespace halvo::auth;
using fakes::Answer;

namespace {

class Exchange : public test::AuthWorld {
  protected:
    void SetUp() override {
        AuthWorld::SetUp();
        log::Settings s;
        s.to_stdout = false;
        s.shipping = [this](const log::Record& r) {
            std::lock_guard lk(log_mu_);
            if (r.target == "halvo_lib::auth") warnings_.push_back(r.message);
        };
        log::configure(s);
    }
    std::vector<std::string> warnings() {
        std::lock_guard lk(log_mu_);
        return warnings_;
    }
    // Runs the exchange for a stored session; the failure, if any.
    std::optional<RefreshError> run(const session::Session& s) {
        try {
            result_ = workos_authenticate("client_test", *store(), s);
            return std::nullopt;
        } catch (const RefreshError& e) {
            return e;
        }
    }
    std::optional<session::Session> result_;
    std::mutex log_mu_;
    std::vector<std::string> warnings_;
};

class FailingSave : public session::SessionStore {
  public:
    void save(const session::Session&) override { throw Error("vault is locked"); }
    std::optional<session::Session> load() override { return std::nullopt; }
    std::optional<session::Session> load_fresh() override { return std::nullopt; }
    void clear() override {}
    std::string label() const override { return "failing"; }
};

}  // namespace

TEST_F(Exchange, RotatesTheRefreshTokenSavesAndSignalsOnce) {
    auto s = seed(ada_.id, "org_A");
    auto gen = session_restored_notify().generation();
    ASSERT_FALSE(run(s));
    EXPECT_NE(result_->refresh_token, s.refresh_token);
    EXPECT_EQ(session::token_org_id(result_->access_token), "org_A");
    EXPECT_EQ(store()->load_fresh(), result_);
    EXPECT_EQ(session_restored_notify().generation(), gen + 1);
    auto calls = idp_->calls();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].raw_body,
              R"({"client_id":"client_test","grant_type":"refresh_token","refresh_token":")" +
                  s.refresh_token + "\"}");
    EXPECT_EQ(calls[0].content_type, "application/json");
    // The spent token is retired.
    auto again = run(s);
    ASSERT_TRUE(again);
    EXPECT_EQ(again->kind(), RefreshError::Kind::dead);
}

TEST_F(Exchange, ClassifiesFailedAnswersAndRetriesOnlyOtherFailures) {
    struct Case {
        Answer answer;
        RefreshError::Kind kind;
        int requests;
        std::chrono::seconds wait{0};
    };
    std::vector<Case> cases = {
        {fakes::invalid_grant_answer(400), RefreshError::Kind::dead, 1},
        {fakes::invalid_grant_answer(401), RefreshError::Kind::dead, 1},
        {fakes::invalid_grant_answer(403), RefreshError::Kind::dead, 1},
        {fakes::invalid_grant_answer(500), RefreshError::Kind::other, 3},
        {Answer::json(400, R"({"error":"invalid_request"})"), RefreshError::Kind::other, 3},
        {fakes::throttled_answer("120"), RefreshError::Kind::throttled, 1,
         std::chrono::seconds(120)},
        {fakes::throttled_answer("1000"), RefreshError::Kind::throttled, 1,
         std::chrono::seconds(300)},
        {fakes::throttled_answer("Wed, 21 Oct 2015 07:28:00 GMT"), RefreshError::Kind::throttled, 1,
         std::chrono::seconds(60)},
        {fakes::throttled_answer(std::nullopt), RefreshError::Kind::throttled, 1,
         std::chrono::seconds(60)},
        {Answer::json(200, R"({"access_token":"a","refresh_token":"r","user":{"id":"u"}})"),
         RefreshError::Kind::other, 3},
        {Answer::json(200, "{}").dropped(), RefreshError::Kind::other, 3},
        // A 429 whose body breaks off is still the identity service asking to wait.
        {fakes::throttled_answer("7").dropped(), RefreshError::Kind::throttled, 1,
         std::chrono::seconds(7)},
    };
    auto s = seed(ada_.id);
    for (const auto& c : cases) {
        idp_->clear_log();
        idp_->script({c.answer, c.answer, c.answer});
        auto gen = session_restored_notify().generation();
        auto failure = run(s);
        ASSERT_TRUE(failure) << c.answer.body;
        EXPECT_EQ(failure->kind(), c.kind) << c.answer.status << " " << c.answer.body;
        EXPECT_EQ(idp_->count("refresh_token"), c.requests) << c.answer.body;
        if (c.kind == RefreshError::Kind::throttled) {
            EXPECT_EQ(failure->wait(), c.wait);
        }
        EXPECT_EQ(session_restored_notify().generation(), gen);
        EXPECT_EQ(store()->load_fresh(), s);  // nothing saved
        idp_->clear_script();
    }
}

TEST_F(Exchange, ThreeFailuresLogTwoWarningsAndAnswerTheLastText) {
    auto s = seed(ada_.id);
    idp_->script(
        {Answer::json(400, "first"), Answer::json(400, "second"), Answer::json(400, "third")});
    auto failure = run(s);
    ASSERT_TRUE(failure);
    EXPECT_STREQ(failure->what(), "WorkOS refresh failed (400 Bad Request): third");
    auto w = warnings();
    ASSERT_EQ(w.size(), 2u);
    EXPECT_EQ(w[0],
              "auth: refresh attempt 1 failed (WorkOS refresh failed (400 Bad Request): first); "
              "retrying in 1s inside WorkOS's replay grace");
    EXPECT_EQ(w[1],
              "auth: refresh attempt 2 failed (WorkOS refresh failed (400 Bad Request): second); "
              "retrying in 3s inside WorkOS's replay grace");
}

TEST_F(Exchange, AnAnswerThatIsNoAuthenticateResponseFailsWithTheReaderText) {
    auto s = seed(ada_.id);
    const auto short_answer = Answer::json(200, R"(["a","r"])");
    idp_->script({short_answer, short_answer, short_answer});
    auto failure = run(s);
    ASSERT_TRUE(failure);
    EXPECT_STREQ(failure->what(),
                 "error decoding response body: invalid length 2, expected struct "
                 "AuthenticateResponse with 3 elements at line 1 column 9");
}

TEST_F(Exchange, TwoTransportFailuresThenASuccessSaveOnce) {
    auto s = seed(ada_.id);
    idp_->script({Answer::json(200, "{}").dropped(), Answer::json(200, "{}").dropped()});
    auto gen = session_restored_notify().generation();
    ASSERT_FALSE(run(s));
    EXPECT_EQ(idp_->count("refresh_token"), 3);
    EXPECT_EQ(session_restored_notify().generation(), gen + 1);
    EXPECT_EQ(store()->load_fresh(), result_);
}

TEST_F(Exchange, SlowAnswersRunIntoThePerAttemptLimit) {
    sign_in_config().refresh_timeout = std::chrono::milliseconds(150);
    auto s = seed(ada_.id);
    auto slow = Answer::json(200, "{}").after(std::chrono::milliseconds(1500));
    idp_->script({slow, slow, slow});
    auto failure = run(s);
    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->kind(), RefreshError::Kind::other);
    EXPECT_EQ(idp_->count("refresh_token"), 3);
}

TEST_F(Exchange, AFailedSaveIsOtherWithoutSignalOrRepeat) {
    auto s = seed(ada_.id);
    FailingSave failing;
    auto gen = session_restored_notify().generation();
    try {
        workos_authenticate("client_test", failing, s);
        FAIL() << "expected a failure";
    } catch (const RefreshError& e) {
        EXPECT_EQ(e.kind(), RefreshError::Kind::other);
        EXPECT_STREQ(e.what(), "vault is locked");
    }
    EXPECT_EQ(idp_->count("refresh_token"), 1);
    EXPECT_EQ(session_restored_notify().generation(), gen);
}

TEST_F(Exchange, OrganisationGrantScopesOrRefusesWithTheStatus) {
    auto s = seed(ada_.id);
    auto scoped = workos_org_authenticate("client_test", s.refresh_token, "org_B", *store("org_B"));
    EXPECT_EQ(session::token_org_id(scoped.access_token), "org_B");
    EXPECT_EQ(store("org_B")->load_fresh(), scoped);
    auto body = idp_->calls().back().raw_body;
    EXPECT_EQ(nlohmann::json::parse(body)["organization_id"], "org_B");
    try {
        workos_org_authenticate("client_test", scoped.refresh_token, "org_Z", *store("org_Z"));
        FAIL() << "expected a refusal";
    } catch (const std::exception& e) {
        EXPECT_EQ(
            std::string(e.what()).rfind("WorkOS org authentication failed (403 Forbidden): {", 0),
            0u)
            << e.what();
    }
    EXPECT_EQ(store("org_Z")->load_fresh(), std::nullopt);
}

// A hung identity service ends the code and organisation exchanges at their own limit.
TEST_F(Exchange, CodeAndOrganisationExchangesHaveADeadline) {
    auto s = seed(ada_.id);
    sign_in_config().exchange_timeout = std::chrono::milliseconds(200);
    const auto hung = Answer::json(200, "{}").after(std::chrono::milliseconds(1500));
    idp_->script({hung, hung});
    auto kind_of = [](const std::function<void()>& fn) {
        try {
            fn();
        } catch (const http::HttpError& e) {
            return static_cast<int>(e.kind());
        } catch (const std::exception&) {
            return -1;
        }
        return -2;
    };
    const int timeout = static_cast<int>(http::HttpError::Kind::timeout);
    EXPECT_EQ(kind_of([&] { workos_code_exchange("client_test", "code", "verifier"); }), timeout);
    EXPECT_EQ(kind_of([&] {
                  workos_org_authenticate("client_test", s.refresh_token, "org_B", *store("org_B"));
              }),
              timeout);
    EXPECT_EQ(store("org_B")->load_fresh(), std::nullopt);
    sign_in_config().exchange_timeout = SignInConfig{}.exchange_timeout;
}
