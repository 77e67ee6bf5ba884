// The account record behind its one-minute memo, and the e-mail switch, against the fake cloud.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "account/account.hpp"
#include "cloud/error.hpp"
#include "fakes/cloud/fake_cloud.hpp"
#include "fakes/cloud/signed_in.hpp"

using namespace halvo;

namespace {

class Account : public fakes::SignedInCloudTest {
  protected:
    Account() : SignedInCloudTest("org_a") {}
    void SetUp() override {
        SignedInCloudTest::SetUp();
        account::forget_cached_account();
    }
    void TearDown() override {
        account::forget_cached_account();
        SignedInCloudTest::TearDown();
    }
    std::size_t asked() const { return fake.count("GET", "/me"); }
};

}  // namespace

TEST_F(Account, EmailIsEnabledOnlyByTheJsonValueTrue) {
    struct Case {
        fakes::Answer answer;
        bool enabled;
    };
    const Case cases[] = {
        {fakes::Answer::json(200, R"({"email_enabled":true})"), true},
        {fakes::Answer::json(200, R"({"email_enabled":false})"), false},
        {fakes::Answer::json(200, R"({"email_enabled":"true"})"), false},
        {fakes::Answer::json(200, R"({"email_enabled":1})"), false},
        {fakes::Answer::json(200, R"({"email_enabled":null})"), false},
        {fakes::Answer::json(200, R"({"calendar_enabled":true})"), false},
        {fakes::Answer::json(200, R"([true])"), false},
        {fakes::Answer::json(200, R"(not json)"), false},
        {fakes::Answer::json(500, R"({"message":"down"})"), false},
        {fakes::Answer::json(401, R"({})"), false},
        {fakes::Answer::json(200, R"({"email_enabled":true})").dropped(), false},
    };
    for (const auto& c : cases) {
        account::forget_cached_account();
        fake.on("GET", "/me", c.answer);
        EXPECT_EQ(account::email_enabled(*access), c.enabled) << c.answer.body;
    }
}

TEST_F(Account, OfflineOrSignedOutTheSwitchIsOff) {
    env.set("CLOUD_URL", "http://127.0.0.1:" + std::to_string(fakes::FakeCloud::refused_port()));
    EXPECT_FALSE(account::email_enabled(*access));
    env.set("CLOUD_URL", fake.base_url());
    session::session_store(std::nullopt)->clear();
    fake.on("GET", "/me", fakes::Answer::json(200, R"({"email_enabled":true})"));
    EXPECT_FALSE(account::email_enabled(*access));
    EXPECT_EQ(asked(), 0u);
}

TEST_F(Account, ARecordIsGivenAgainForTheSameKeyWithoutAskingTheCloud) {
    fake.on("GET", "/me", fakes::Answer::json(200, R"({"email_enabled":true,"n":1})"));
    EXPECT_EQ(account::fetch_account(*access, "org:org_a")["n"], 1);
    fake.on("GET", "/me", fakes::Answer::json(200, R"({"email_enabled":false,"n":2})"));
    EXPECT_EQ(account::fetch_account(*access, "org:org_a")["n"], 1);
    EXPECT_TRUE(account::email_enabled(*access));  // the session's key is "org:org_a"
    EXPECT_EQ(asked(), 1u);

    EXPECT_EQ(account::fetch_account(*access, "org:org_b")["n"], 2);   // another key asks
    EXPECT_EQ(account::fetch_account(*access, std::nullopt)["n"], 2);  // no key: never remembered
    EXPECT_EQ(account::fetch_account(*access, std::nullopt)["n"], 2);
    EXPECT_EQ(asked(), 4u);
    EXPECT_EQ(account::fetch_account(*access, "org:org_b")["n"], 2);
    EXPECT_EQ(asked(), 4u);

    account::forget_cached_account();
    EXPECT_EQ(account::fetch_account(*access, "org:org_b")["n"], 2);
    EXPECT_EQ(asked(), 5u);
}

TEST_F(Account, ThrottledAndServerFailuresAreRememberedOtherFailuresAreNot) {
    auto status_of = [this](const std::string& key) -> int {
        try {
            account::fetch_account(*access, key);
        } catch (const std::exception& e) {
            auto* api = cloud::cloud_api_error(e);
            return api ? api->status : -1;
        }
        return 200;
    };
    fake.on("GET", "/me", fakes::Answer::json(503, R"({"message":"maintenance"})"));
    EXPECT_EQ(status_of("org:x"), 503);
    fake.on("GET", "/me", fakes::Answer::json(200, R"({})"));
    try {
        account::fetch_account(*access, "org:x");
        ADD_FAILURE() << "the remembered failure was not given again";
    } catch (const std::exception& e) {
        auto* api = cloud::cloud_api_error(e);
        ASSERT_NE(api, nullptr);
        EXPECT_EQ(api->status, 503);
        EXPECT_EQ(api->message, "maintenance");
        EXPECT_EQ(api->reason, std::nullopt);
        EXPECT_EQ(api->retry_after_s, std::nullopt);
    }
    auto before = asked();

    // A refusal that is not a server failure leaves the memo alone: the next call asks again.
    account::forget_cached_account();
    fake.on("GET", "/me", fakes::Answer::json(404, R"({"message":"no such account"})"));
    EXPECT_EQ(status_of("org:y"), 404);
    fake.on("GET", "/me", fakes::Answer::json(200, R"({})"));
    EXPECT_EQ(status_of("org:y"), 200);
    EXPECT_EQ(asked(), before + 2);
}

TEST_F(Account, EachRecordFetchedWithAKeyRecordsThePlatformAdministratorFlag) {
    fake.on("GET", "/me", fakes::Answer::json(200, R"({"is_platform_admin":true})"));
    account::fetch_account(*access, "org:a");
    auto memo = account::platform_admin_memo();
    ASSERT_TRUE(memo);
    EXPECT_EQ(memo->key, "org:a");
    EXPECT_TRUE(memo->is_platform_admin);
    fake.on("GET", "/me", fakes::Answer::json(200, R"({"is_platform_admin":"yes"})"));
    account::fetch_account(*access, "org:b");
    memo = account::platform_admin_memo();
    EXPECT_EQ(memo->key, "org:b");
    EXPECT_FALSE(memo->is_platform_admin);
    fake.on("GET", "/me", fakes::Answer::json(200, R"({"is_platform_admin":true})"));
    account::fetch_account(*access, std::nullopt);
    EXPECT_EQ(account::platform_admin_memo()->key, "org:b");
}

TEST_F(Account, SwitchesFlagsAndQuotaFromOneRecord) {
    struct Case {
        const char* record;
        bool calendar, admin, owner;
        const char* quota;  // nullptr: none
    };
    const Case cases[] = {
        {R"({"calendar_enabled":true,"is_org_admin":true,"is_org_owner":false,"quota":{"a":1}})",
         true, true, false, R"({"a":1})"},
        {R"({"calendar_enabled":false})", false, false, true, nullptr},
        {R"({"calendar_enabled":0,"is_org_admin":1,"is_org_owner":null,"quota":null})", false,
         false, true, nullptr},
        {R"({"quota":0})", false, false, true, "0"},
        // A record that is not an object grants nothing.
        {R"([1,2])", false, false, false, nullptr},
    };
    for (const auto& c : cases) {
        account::forget_cached_account();
        fake.on("GET", "/me", fakes::Answer::json(200, c.record));
        EXPECT_EQ(account::calendar_enabled(*access), c.calendar) << c.record;
        EXPECT_EQ(account::is_org_admin(*access), c.admin) << c.record;
        EXPECT_EQ(account::is_org_owner(*access), c.owner) << c.record;
        auto quota = account::account_quota(*access);
        if (c.quota)
            EXPECT_EQ(quota, nlohmann::json::parse(c.quota)) << c.record;
        else
            EXPECT_FALSE(quota) << c.record;
    }
}

TEST_F(Account, AnUnreadableAccountGrantsNoRight) {
    fake.on("GET", "/me", fakes::Answer::json(500, R"({"message":"down"})"));
    EXPECT_FALSE(account::is_org_owner(*access));
    EXPECT_FALSE(account::is_org_admin(*access));
    EXPECT_FALSE(account::calendar_enabled(*access));
    EXPECT_FALSE(account::account_quota(*access));
    session::session_store(std::nullopt)->clear();
    EXPECT_FALSE(account::is_org_owner(*access));
}

TEST_F(Account, PlatformAdministratorIsReadFromTheMemoOfTheCurrentKeyOnly) {
    EXPECT_FALSE(account::account_is_platform_admin(*access));  // before any fetch
    fake.on("GET", "/me", fakes::Answer::json(200, R"({"is_platform_admin":true})"));
    account::fetch_account(*access, "org:org_a");
    EXPECT_TRUE(account::account_is_platform_admin(*access));
    const auto asked_before = asked();
    fake.on("GET", "/me", fakes::Answer::json(503, R"({})"));
    account::forget_cached_account();  // the flag survives the account memo
    EXPECT_TRUE(account::account_is_platform_admin(*access));
    EXPECT_EQ(asked(), asked_before);  // it never asks
    EXPECT_THROW(account::fetch_account(*access, "org:other"), std::exception);
    EXPECT_TRUE(account::account_is_platform_admin(*access));  // a failure leaves the memo
    fake.on("GET", "/me", fakes::Answer::json(200, R"({"is_platform_admin":true})"));
    account::forget_cached_account();
    account::fetch_account(*access, "org:other");
    EXPECT_FALSE(account::account_is_platform_admin(*access));  // the memo holds another scope now
    account::fetch_account(*access, "org:org_a");
    account::clear_account_memos();
    EXPECT_FALSE(account::account_is_platform_admin(*access));
}

TEST_F(Account, ThrottlingAndBodyFaultsOfTheAccountRoute) {
    // 429 with Retry-After in seconds, as a date and absent: the call waits and asks again.
    for (std::optional<std::string> retry_after :
         {std::optional<std::string>("0"),
          std::optional<std::string>("Wed, 21 Oct 2015 07:28:00 GMT"),
          std::optional<std::string>()}) {
        account::forget_cached_account();
        fake.script("GET", "/me",
                    fakes::FakeCloud::rate_limited(
                        1, retry_after, fakes::Answer::json(200, R"({"email_enabled":true})")));
        EXPECT_TRUE(account::email_enabled(*access)) << retry_after.value_or("(absent)");
    }
    // A streak of server failures is remembered: one request a minute at most.
    account::forget_cached_account();
    fake.script("GET", "/me",
                fakes::FakeCloud::server_errors(3, fakes::Answer::json(200, R"({})"), 502));
    const auto before = asked();
    EXPECT_FALSE(account::email_enabled(*access));
    EXPECT_FALSE(account::email_enabled(*access));
    EXPECT_TRUE(account::is_org_owner(*access) == false);
    EXPECT_EQ(asked(), before + 1);
    // Empty and non-JSON 2xx bodies, and the wrong shape: every reader falls back.
    for (const auto& answer : {fakes::Answer::empty(200), fakes::Answer::text(200, "<html>"),
                               fakes::Answer::json(200, "\"a string\"")}) {
        account::forget_cached_account();
        fake.on("GET", "/me", answer);
        EXPECT_FALSE(account::email_enabled(*access));
        EXPECT_FALSE(account::calendar_enabled(*access));
        EXPECT_FALSE(account::is_org_owner(*access));
        EXPECT_FALSE(account::account_quota(*access));
    }
}
