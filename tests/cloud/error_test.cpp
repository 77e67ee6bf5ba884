// The cloud's error record from failed answers, Retry-After, and the account-answer memo.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "cloud/account_memo.hpp"
#include "cloud/error.hpp"

namespace halvo::test {
namespace {

using namespace std::chrono_literals;

TEST(CloudErrorRecord, FromBody) {
    struct Case {
        std::string body;
        std::optional<std::string> message, reason;
        std::optional<std::uint64_t> retry;
        std::string display;
    };
    const std::string fallback = "the cloud is unavailable right now (500)";
    std::vector<Case> cases{
        {R"({"message":"nope","reason":"quota","retry_after_s":5})", "nope", "quota", 5, "nope"},
        {R"({"message":"  "})", std::nullopt, std::nullopt, std::nullopt, fallback},
        {R"({"message":["a",1,"b"]})", "a, b", std::nullopt, std::nullopt, "a, b"},
        {R"({"message":[1,2]})", std::nullopt, std::nullopt, std::nullopt, fallback},
        {R"({"message":{"x":1}})", std::nullopt, std::nullopt, std::nullopt, fallback},
        {R"({"message":" padded "})", " padded ", std::nullopt, std::nullopt, " padded "},
        {R"({"reason":""})", std::nullopt, "", std::nullopt, fallback},
        {R"({"reason":7,"retry_after_s":-1})", std::nullopt, std::nullopt, std::nullopt, fallback},
        {R"({"retry_after_s":2.5})", std::nullopt, std::nullopt, std::nullopt, fallback},
        {R"({"retry_after_s":"5"})", std::nullopt, std::nullopt, std::nullopt, fallback},
        {R"({"message":"x"} trailing)", std::nullopt, std::nullopt, std::nullopt, fallback},
        {R"(["message"])", std::nullopt, std::nullopt, std::nullopt, fallback},
        {"", std::nullopt, std::nullopt, std::nullopt, fallback},
        {"<html>bad gateway</html>", std::nullopt, std::nullopt, std::nullopt, fallback},
    };
    testing::internal::CaptureStderr();
    for (const auto& c : cases) {
        auto e = cloud::cloud_error_from_body("/r", 500, c.body);
        auto* rec = cloud::cloud_api_error(e);
        ASSERT_NE(rec, nullptr) << c.body;
        EXPECT_EQ(rec->status, 500);
        EXPECT_EQ(rec->message, c.message) << c.body;
        EXPECT_EQ(rec->reason, c.reason) << c.body;
        EXPECT_EQ(rec->retry_after_s, c.retry) << c.body;
        EXPECT_EQ(e.display(), c.display) << c.body;
    }
    auto err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("cloud /r returned 500: <html>bad gateway</html>\n"), std::string::npos);
    EXPECT_EQ(cloud::cloud_error_from_body("/x", 404, "").display(),
              "the cloud is unavailable right now (404)");
}

TEST(CloudErrorRecord, SurvivesContextAndRethrow) {
    std::exception_ptr p;
    try {
        throw cloud::cloud_error_from_body("/r", 409, R"({"reason":"conflict"})")
            .context("sync: push failed");
    } catch (...) {
        p = std::current_exception();
    }
    auto* rec = cloud::cloud_api_error(p);
    ASSERT_NE(rec, nullptr);
    EXPECT_EQ(rec->reason, "conflict");
}

TEST(CloudRetryAfter, Values) {
    struct Case {
        std::optional<std::string> header;
        std::optional<std::chrono::seconds> secs;
    };
    std::vector<Case> cases{
        {"7", 7s},
        {"  +7  ", 7s},
        {"\t3\t", 3s},
        {"0", 0s},
        {"120", 10s},
        {"3600", 10s},
        {"18446744073709551615", 10s},
        {"99999999999999999999", std::nullopt},
        {"+", std::nullopt},
        {"-", std::nullopt},
        {"-1", std::nullopt},
        {"++1", std::nullopt},
        {"3.5", std::nullopt},
        {"", std::nullopt},
        {"Wed, 21 Oct 2015 07:28:00 GMT", std::nullopt},
        {std::string("7\x80"), std::nullopt},
        {std::nullopt, std::nullopt},
    };
    for (const auto& c : cases) {
        http::Headers h{{"Content-Type", "application/json"}};
        if (c.header) h.emplace_back("retry-after", *c.header);
        h.emplace_back("Retry-After", "1");  // only the first one counts
        if (!c.header) h.pop_back();
        EXPECT_EQ(cloud::retry_after_secs(h), c.secs) << c.header.value_or("<absent>");
    }
}

TEST(CloudAccountMemo, HitsForFiftyNineSecondsAndTheSameKey) {
    cloud::AccountAnswerMemo memo;
    auto t0 = std::chrono::steady_clock::now();
    std::lock_guard lk(memo.mu);
    EXPECT_FALSE(cloud::cached_account_answer(memo, "org:a", t0));
    cloud::store_account_answer(memo, "org:a", t0,
                                std::make_shared<const nlohmann::json>(nlohmann::json{{"id", 1}}));
    EXPECT_TRUE(cloud::cached_account_answer(memo, "org:a", t0 + 59900ms));
    EXPECT_FALSE(cloud::cached_account_answer(memo, "org:a", t0 + 60s));
    EXPECT_FALSE(cloud::cached_account_answer(memo, "org:b", t0));
    EXPECT_TRUE(cloud::cached_account_answer(memo, "org:a", t0 - 5s));  // age saturates at zero

    cloud::store_account_answer(memo, "org:a", t0, cloud::AccountFailure{503, std::nullopt});
    auto hit = cloud::cached_account_answer(memo, "org:a", t0);
    ASSERT_TRUE(hit);
    auto* failure = std::get_if<cloud::AccountFailure>(&*hit);
    ASSERT_NE(failure, nullptr);
    auto e = cloud::account_failure_error(*failure);
    EXPECT_EQ(e.display(), "the cloud is unavailable right now (503)");
    EXPECT_FALSE(cloud::cloud_api_error(e)->reason);
}

}  // namespace
}  // namespace halvo::test
