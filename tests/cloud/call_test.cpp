// The authorised call against the fake cloud over loopback HTTP: token, 401 refresh, 429 waits,
// errors, decoding, headers, deadlines and the health report.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <thread>

#include "cloud/call.hpp"
#include "cloud_fixture.hpp"

using namespace std::chrono_literals;
using halvo::fakes::Answer;
using halvo::fakes::FakeCloud;
using json = nlohmann::json;

namespace halvo::test {
namespace {

class CloudCall : public CloudTest {
  protected:
    json get(const std::string& path, const cloud::CallOptions& o = {}) {
        return cloud::cloud_json_request<json>(*sessions, "GET", path, o);
    }
    std::vector<std::chrono::nanoseconds> waits() { return clock.sleeps(); }
};

TEST_F(CloudCall, SendsTheBearerTokenVersionHeaderAndJsonBody) {
    fake.on("POST", "/tasks?projectUid=abc", Answer::json(200, R"({"ok":true})"));
    auto got = cloud::cloud_call<json>(*sessions, "POST", "/tasks?projectUid=abc",
                                       json{{"b", 1}, {"a", "x"}});
    EXPECT_EQ(got, json({{"ok", true}}));
    auto reqs = fake.requests();
    ASSERT_EQ(reqs.size(), 1u);
    EXPECT_EQ(reqs[0].target, "/tasks?projectUid=abc");
    EXPECT_EQ(reqs[0].header("Authorization"), "Bearer token-1");
    EXPECT_EQ(reqs[0].header("x-kaddis-version"), cloud::app_version());
    EXPECT_EQ(reqs[0].header("Accept"), "*/*");
    EXPECT_EQ(reqs[0].header("Content-Type"), "application/json");
    EXPECT_FALSE(reqs[0].header("User-Agent"));
    EXPECT_EQ(json::parse(reqs[0].body), json({{"b", 1}, {"a", "x"}}));
}

TEST_F(CloudCall, WithoutABodySendsNoContentType) {
    fake.on("POST", "/telegram/reset", Answer::json(200, "{}"));
    cloud::cloud_json_request<json>(*sessions, "POST", "/telegram/reset");
    auto r = fake.requests().at(0);
    EXPECT_FALSE(r.header("Content-Type"));
    EXPECT_EQ(r.body, "");
}

TEST_F(CloudCall, NoSessionFailsBeforeAnythingIsSent) {
    sessions->forget(std::nullopt);
    try {
        get("/me");
        FAIL();
    } catch (const Error& e) {
        EXPECT_EQ(e.display(), "auth: no session");
    }
    sessions->fail_loads("credential store locked");
    try {
        get("/me");
        FAIL();
    } catch (const Error& e) {
        EXPECT_EQ(e.display(), "credential store locked");  // no "auth: " prefix
    }
    EXPECT_EQ(fake.requests().size(), 0u);
    EXPECT_EQ(cloud::cloud_health().failure_streak(), 0u);
}

TEST_F(CloudCall, UnauthorizedThenOkRefreshesOnceAndResends) {
    fake.script("GET", "/me", FakeCloud::unauthorized_then(Answer::json(200, R"({"id":1})")));
    cloud::cloud_health().record_failure();
    EXPECT_EQ(get("/me"), json({{"id", 1}}));
    EXPECT_EQ(sessions->refreshes(), 1);
    auto reqs = fake.requests();
    ASSERT_EQ(reqs.size(), 2u);
    EXPECT_EQ(reqs[0].header("Authorization"), "Bearer token-1");
    EXPECT_EQ(reqs[1].header("Authorization"), "Bearer token-1-refreshed");
    EXPECT_EQ(cloud::cloud_health().failure_streak(), 0u);
}

TEST_F(CloudCall, UnauthorizedTwiceEndsWithTheSecondAnswersError) {
    fake.on("GET", "/me", Answer::json(401, R"({"message":"token refused","reason":"expired"})"));
    // A refresh that finds the token still good hands back the same one.
    sessions->on_refresh([](const std::string&, const std::optional<std::string>&) {
        return std::string("token-1");
    });
    try {
        get("/me");
        FAIL();
    } catch (const Error& e) {
        auto* rec = cloud::cloud_api_error(e);
        ASSERT_NE(rec, nullptr);
        EXPECT_EQ(rec->status, 401);
        EXPECT_EQ(rec->reason, "expired");
        EXPECT_EQ(e.display(), "token refused");
    }
    EXPECT_EQ(sessions->refreshes(), 1);
    EXPECT_EQ(fake.count("GET", "/me"), 2u);
    EXPECT_EQ(fake.requests()[1].header("Authorization"), "Bearer token-1");
}

TEST_F(CloudCall, RefreshFailureEndsTheCallAndLeavesHealthAlone) {
    fake.on("GET", "/me", Answer::json(401, "{}"));
    sessions->on_refresh([](const std::string&, const std::optional<std::string>&) -> std::string {
        throw Error("invalid_grant").context("session expired; sign in again");
    });
    cloud::cloud_health().record_failure();
    try {
        get("/me");
        FAIL();
    } catch (const Error& e) {
        EXPECT_EQ(e.display(), "auth: session expired; sign in again");
    }
    EXPECT_EQ(cloud::cloud_health().failure_streak(), 1u);
    EXPECT_EQ(fake.count("GET", "/me"), 1u);
}

TEST_F(CloudCall, RateLimitWithoutRetryAfterWalksTheLadderThenFails) {
    fake.on("GET", "/me", Answer::json(429, R"({"message":"slow down"})"));
    cloud::cloud_health().record_failure();
    cloud::cloud_health().record_failure();
    try {
        get("/me");
        FAIL();
    } catch (const Error& e) {
        ASSERT_NE(cloud::cloud_api_error(e), nullptr);
        EXPECT_EQ(cloud::cloud_api_error(e)->status, 429);
    }
    EXPECT_EQ(fake.count("GET", "/me"), 5u);
    EXPECT_EQ(waits(), (std::vector<std::chrono::nanoseconds>{250ms, 500ms, 1000ms, 2000ms}));
    EXPECT_EQ(cloud::cloud_health().failure_streak(), 0u);  // reset, not increased
}

TEST_F(CloudCall, RetryAfterValuesDecideTheWait) {
    struct Case {
        std::string header;
        std::chrono::nanoseconds wait;
    };
    std::vector<Case> cases{{"3", 3s},
                            {"120", 10s},
                            {"0", 0s},
                            {"+3", 3s},
                            {"-3", 250ms},
                            {"3.5", 250ms},
                            {"Wed, 21 Oct 2026 07:28:00 GMT", 250ms}};
    for (const auto& c : cases) {
        fakes::InstantClock local;
        fake.script("GET", "/r", FakeCloud::rate_limited(1, c.header, Answer::json(200, "[]")));
        cloud::CallOptions o;
        o.clock = &local;
        EXPECT_EQ(get("/r", o), json::array()) << c.header;
        EXPECT_EQ(local.sleeps(), std::vector<std::chrono::nanoseconds>{c.wait}) << c.header;
    }
}

TEST_F(CloudCall, RateLimitThenUnauthorizedThenOk) {
    fake.script("GET", "/me",
                {Answer::json(429, "{}").header("Retry-After", "1"), Answer::json(401, "{}"),
                 Answer::json(200, "{}")});
    EXPECT_EQ(get("/me"), json::object());
    EXPECT_EQ(fake.count("GET", "/me"), 3u);
    EXPECT_EQ(sessions->refreshes(), 1);
    EXPECT_EQ(waits(), std::vector<std::chrono::nanoseconds>{1s});
}

TEST_F(CloudCall, UnauthorizedAfterAWaitIsRefreshedAgainWithoutResettingTheCount) {
    fake.script("GET", "/me",
                {Answer::json(401, "{}"), Answer::json(429, "{}"), Answer::json(401, "{}"),
                 Answer::json(429, "{}"), Answer::json(429, "{}"), Answer::json(429, "{}"),
                 Answer::json(429, R"({"message":"still"})")});
    try {
        get("/me");
        FAIL();
    } catch (const Error& e) {
        EXPECT_EQ(e.display(), "still");
    }
    EXPECT_EQ(sessions->refreshes(), 2);
    EXPECT_EQ(waits().size(), 4u);
    EXPECT_EQ(fake.count("GET", "/me"), 7u);
}

TEST_F(CloudCall, ADeadlineEndsTheCallWhileItWaitsOnARateLimit) {
    // Real waits here: the deadline must hold on the real clock too.
    cloud::cloud_config().clock = &system_clock();
    fake.on("GET", "/slow-down", Answer::json(429, "{}").header("Retry-After", "10"));
    cloud::cloud_health().record_failure();
    auto start = std::chrono::steady_clock::now();
    try {
        get("/slow-down", cloud::CallOptions::within(300ms));
        FAIL();
    } catch (const http::HttpError& e) {
        EXPECT_EQ(e.kind(), http::HttpError::Kind::deadline);
    }
    auto took = std::chrono::steady_clock::now() - start;
    EXPECT_LT(took, 5s);
    EXPECT_EQ(fake.count("GET", "/slow-down"), 1u);
    EXPECT_EQ(cloud::cloud_health().failure_streak(), 1u);  // an abandoned call reports nothing
}

TEST_F(CloudCall, CancellationEndsTheCallDuringAWait) {
    cloud::cloud_config().clock = &system_clock();
    fake.on("GET", "/slow-down", Answer::json(429, "{}").header("Retry-After", "10"));
    cloud::CallOptions o;
    o.token = CancellationToken();
    std::thread canceller([&] {
        std::this_thread::sleep_for(100ms);
        o.token.cancel();
    });
    EXPECT_THROW(get("/slow-down", o), http::HttpError);
    canceller.join();
}

TEST_F(CloudCall, AnswerSlowerThanTheTimeOutIsATransportFailure) {
    cloud::cloud_config().json_timeout = 200ms;
    fake.on("GET", "/slow", Answer::json(200, "{}").after(3s));
    try {
        get("/slow");
        FAIL();
    } catch (const http::HttpError& e) {
        EXPECT_EQ(e.kind(), http::HttpError::Kind::timeout);
    }
    EXPECT_EQ(fake.count("GET", "/slow"), 1u);  // never retried
    EXPECT_EQ(cloud::cloud_health().failure_streak(), 1u);
}

TEST_F(CloudCall, TransportFailuresAreNeverRetried) {
    struct Case {
        std::string name;
        std::function<void()> arrange;
    };
    std::vector<Case> cases{
        {"refused",
         [&] {
             env.set("CLOUD_URL", "http://127.0.0.1:" + std::to_string(FakeCloud::refused_port()));
         }},
        {"line break in token",
         [&] {
             sessions->store(std::nullopt, {"tok\r\nX-Evil: 1", "u"});
         }},
        {"no scheme", [&] { env.set("CLOUD_URL", "127.0.0.1:" + std::to_string(fake.port())); }},
        {"plain http elsewhere", [&] { env.set("CLOUD_URL", "http://cloud.invalid"); }},
    };
    for (const auto& c : cases) {
        env.set("CLOUD_URL", fake.base_url());
        sessions->store(std::nullopt, {"token-1", "user_1"});
        fake.clear_log();
        cloud::cloud_health().reset();
        c.arrange();
        EXPECT_THROW(get("/me"), http::HttpError) << c.name;
        EXPECT_EQ(cloud::cloud_health().failure_streak(), 1u) << c.name;
        EXPECT_LE(fake.count("*", "*"), 1u) << c.name;
        if (c.name == "line break in token" || c.name == "no scheme") {
            EXPECT_EQ(fake.count("*", "*"), 0u) << c.name;
        }
    }
    EXPECT_TRUE(clock.sleeps().empty());
}

// The status arrived but the body broke off: the answer counts by its status, read as an empty
// body (a 2xx as reachable and a decoding error, a 429 waited on, an error status the cloud's
// error), never as a transport failure.
TEST_F(CloudCall, AnAnswerWhoseBodyCannotBeReadCountsByItsStatus) {
    struct Case {
        int status;
        std::size_t requests;
        std::uint32_t streak;
        std::string display;  // empty: a decoding error
    };
    const Case cases[] = {
        {200, 1, 0, ""},
        {429, 5, 0, "the cloud is unavailable right now (429)"},
        {404, 1, 0, "the cloud is unavailable right now (404)"},
        {503, 1, 1, "the cloud is unavailable right now (503)"},
    };
    for (const auto& c : cases) {
        fake.clear_log();
        cloud::cloud_health().reset();
        fake.on("GET", "/me", Answer::json(c.status, R"({"message":"never read"})").dropped());
        try {
            get("/me");
            ADD_FAILURE() << c.status;
        } catch (const std::exception& e) {
            auto rec = cloud::cloud_api_error(e);
            if (c.display.empty()) {
                EXPECT_FALSE(rec) << c.status;
                EXPECT_NE(std::string(e.what()).find("error decoding response body"),
                          std::string::npos)
                    << e.what();
            } else {
                ASSERT_TRUE(rec) << c.status << ": " << e.what();
                EXPECT_EQ(rec->status, c.status);
                EXPECT_EQ(rec->display(), c.display);
            }
        }
        EXPECT_EQ(fake.count("GET", "/me"), c.requests) << c.status;
        EXPECT_EQ(cloud::cloud_health().failure_streak(), c.streak) << c.status;
    }
    // A byte call and a status call read the same way.
    fake.on("POST", "/up", Answer::json(502, "{}").dropped());
    try {
        cloud::cloud_bytes_call<json>(*sessions, "POST", "/up", "audio/wav", "RIFF");
        ADD_FAILURE();
    } catch (const std::exception& e) {
        ASSERT_TRUE(cloud::cloud_api_error(e)) << e.what();
        EXPECT_EQ(cloud::cloud_api_error(e)->status, 502);
    }
    auto failed = cloud::cloud_call_status<json>(*sessions, "POST", "/up", json::object());
    ASSERT_TRUE(std::holds_alternative<cloud::FailedAnswer>(failed));
    EXPECT_EQ(std::get<cloud::FailedAnswer>(failed).status, 502);
    EXPECT_EQ(std::get<cloud::FailedAnswer>(failed).body, "");
}

TEST_F(CloudCall, SuccessfulAnswersMustDecode) {
    struct Case {
        std::string body;
        bool ok;
    };
    std::vector<Case> cases{
        {"", false}, {"not json", false}, {R"({"a":1} trailing)", false}, {"{\"a\":1}  \n", true}};
    for (const auto& c : cases) {
        fake.on("GET", "/x", Answer::json(200, c.body));
        cloud::cloud_health().record_failure();
        if (c.ok) {
            EXPECT_EQ(get("/x"), json({{"a", 1}}));
        } else {
            EXPECT_THROW(get("/x"), http::HttpError) << c.body;
        }
        EXPECT_EQ(cloud::cloud_health().failure_streak(), 0u) << c.body;  // reachable all the same
    }
    fake.on("GET", "/list", Answer::json(200, R"({"a":1})"));
    EXPECT_THROW((cloud::cloud_json_request<std::vector<json>>(*sessions, "GET", "/list")),
                 http::HttpError);
    fake.on("GET", "/list", Answer::json(200, R"([{"a":1},2])"));
    EXPECT_EQ((cloud::cloud_json_request<std::vector<json>>(*sessions, "GET", "/list")).size(), 2u);
}

TEST_F(CloudCall, ServerErrorCarriesTheCloudsRecord) {
    fake.on(
        "GET", "/me",
        Answer::json(503, R"({"message":"maintenance","reason":"upgrade","retry_after_s":60})"));
    testing::internal::CaptureStderr();
    try {
        get("/me");
        FAIL();
    } catch (const Error& e) {
        auto* rec = cloud::cloud_api_error(e);
        ASSERT_NE(rec, nullptr);
        EXPECT_EQ(e.display(), "maintenance");
        EXPECT_EQ(rec->reason, "upgrade");
        EXPECT_EQ(rec->retry_after_s, 60u);
    }
    auto err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find(R"(cloud /me returned 503: {"message":"maintenance")"), std::string::npos);
    EXPECT_EQ(err.find("token-1"), std::string::npos);

    fake.on("GET", "/me", Answer::empty(503));
    try {
        get("/me");
        FAIL();
    } catch (const Error& e) {
        EXPECT_EQ(e.display(), "the cloud is unavailable right now (503)");
    }
}

TEST_F(CloudCall, HugeAnswersAreRefused) {
    cloud::cloud_config().max_answer_bytes = 1024;
    fake.on("GET", "/big", Answer::json(200, "[" + std::string(4000, ' ') + "]"));
    try {
        get("/big");
        FAIL();
    } catch (const http::HttpError& e) {
        EXPECT_EQ(e.kind(), http::HttpError::Kind::too_large);
    }
}

TEST_F(CloudCall, BaseUrlIsReadAtEveryRequestAndUsedAsItStands) {
    fake.on("*", "*", Answer::json(200, "{}"));
    env.set("CLOUD_URL", "  " + fake.base_url() + "/  ");
    get("/me");
    EXPECT_EQ(fake.requests().back().target, "//me");
    fakes::FakeCloud other;
    other.on("*", "*", Answer::json(200, "{}"));
    env.set("CLOUD_URL", other.base_url());
    get("/me");
    EXPECT_EQ(other.count("GET", "/me"), 1u);
}

TEST_F(CloudCall, StatusCallHandsFailedAnswersBack) {
    fake.script("POST", "/composio/tools/x/execute",
                FakeCloud::unauthorized_then(Answer::json(409, "conflict!")));
    auto out = cloud::cloud_call_status<json>(*sessions, "POST", "/composio/tools/x/execute",
                                              json{{"args", json::object()}});
    ASSERT_TRUE(std::holds_alternative<cloud::FailedAnswer>(out));
    EXPECT_EQ(std::get<cloud::FailedAnswer>(out).status, 409);
    EXPECT_EQ(std::get<cloud::FailedAnswer>(out).body, "conflict!");
    EXPECT_EQ(sessions->refreshes(), 1);

    fake.on("GET", "/rl", Answer::json(429, "{}"));
    cloud::cloud_health().record_failure();
    auto rl = cloud::cloud_call_status<json>(*sessions, "GET", "/rl");
    EXPECT_EQ(std::get<cloud::FailedAnswer>(rl).status, 429);
    EXPECT_EQ(fake.count("GET", "/rl"), 1u);
    EXPECT_EQ(cloud::cloud_health().failure_streak(), 1u);  // no health bookkeeping

    fake.on("GET", "/ok", Answer::json(200, R"({"v":2})"));
    EXPECT_EQ(std::get<json>(cloud::cloud_call_status<json>(*sessions, "GET", "/ok")),
              json({{"v", 2}}));
}

TEST_F(CloudCall, ConcurrentCallsShareTheClient) {
    fake.on("GET", "/n", Answer::json(200, R"({"n":1})").after(20ms));
    std::vector<std::thread> threads;
    std::atomic<int> ok{0};
    for (int i = 0; i < 12; ++i)
        threads.emplace_back([&] {
            if (get("/n") == json({{"n", 1}})) ++ok;
        });
    for (auto& t : threads) t.join();
    EXPECT_EQ(ok, 12);
}

}  // namespace
}  // namespace halvo::test
