// Byte uploads against the fake cloud: content type and extra headers, one refresh on 401, no waits
// and no health bookkeeping; the transcription route.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "cloud/call.hpp"
#include "cloud_fixture.hpp"
#include "core/text.hpp"

#include <set>

using halvo::fakes::Answer;
using halvo::fakes::FakeCloud;
using json = nlohmann::json;

namespace halvo::test {
namespace {

class CloudBytes : public CloudTest {};

TEST_F(CloudBytes, UnauthorizedThenOkSendsTheSameBytesTwice) {
    std::string wav("RIFF\0\0\0\0WAVEfmt \xff\x00", 18);
    fake.script("POST", "/dictation/transcribe?language=pt-BR",
                FakeCloud::unauthorized_then(
                    Answer::json(200, R"({"text":"olá","language":"pt","segments":[]})")));
    auto got = cloud::cloud_bytes_call<json>(*sessions, "POST", cloud::transcription_route("pt-BR"),
                                             "audio/wav", wav);
    EXPECT_EQ(got["text"], "olá");
    auto reqs = fake.requests();
    ASSERT_EQ(reqs.size(), 2u);
    for (const auto& r : reqs) {
        EXPECT_EQ(r.body, wav);
        EXPECT_EQ(r.header("Content-Type"), "audio/wav");
        EXPECT_EQ(r.header("x-kaddis-version"), cloud::app_version());
    }
    EXPECT_EQ(reqs[1].header("Authorization"), "Bearer token-1-refreshed");
}

TEST_F(CloudBytes, RateLimitAndServerErrorsEndAtOnceWithoutHealth) {
    fake.on("POST", "/dictation/transcribe", Answer::json(429, "{}").header("Retry-After", "5"));
    try {
        cloud::cloud_bytes_call<json>(*sessions, "POST", "/dictation/transcribe", "audio/wav", "x");
        FAIL();
    } catch (const Error& e) {
        EXPECT_EQ(cloud::cloud_api_error(e)->status, 429);
    }
    EXPECT_TRUE(clock.sleeps().empty());
    fake.on("POST", "/dictation/transcribe", Answer::json(503, "{}"));
    for (int i = 0; i < 5; ++i)
        EXPECT_THROW(cloud::cloud_bytes_call<json>(*sessions, "POST", "/dictation/transcribe",
                                                   "audio/wav", "x"),
                     Error);
    EXPECT_EQ(cloud::cloud_health().failure_streak(), 0u);
    EXPECT_TRUE(health_events().empty());
}

TEST_F(CloudBytes, ExtraHeadersAreAddedInOrderAndCheckedBeforeSending) {
    fake.on("PUT", "/publications/p1", Answer::json(200, "{}"));
    auto token = cloud::cloud_access_token(*sessions);
    auto resp = cloud::cloud_post_bytes(
        "PUT", "/publications/p1", token, "<html/>", "application/octet-stream",
        {{"x-publication-channel", "web"}, {"x-publication-title", "Notes"}});
    EXPECT_EQ(resp.status, 200);
    auto r = fake.requests().at(0);
    EXPECT_EQ(r.header("x-publication-channel"), "web");
    EXPECT_EQ(r.header("x-publication-title"), "Notes");
    EXPECT_EQ(r.header("Content-Type"), "application/octet-stream");

    fake.clear_log();
    cloud::cloud_post_bytes("POST", "/templates/workspace/publish", token, "pkg",
                            "application/octet-stream");
    std::set<std::string> names;
    auto plain = fake.requests().at(0);
    for (const auto& [k, v] : plain.headers) names.insert(text::ascii_lower(k));
    EXPECT_EQ(names, (std::set<std::string>{"host", "accept", "x-kaddis-version", "authorization",
                                            "content-type", "content-length"}));

    EXPECT_THROW(cloud::cloud_post_bytes("POST", "/templates/publish", token, "x",
                                         "application/octet-stream", {{"bad name", "v"}}),
                 http::HttpError);
    EXPECT_THROW(cloud::cloud_post_bytes("POST", "/templates/publish", token, "x",
                                         "application/octet-stream", {{"x-ok", "line\nbreak"}}),
                 http::HttpError);
    EXPECT_EQ(fake.count("POST", "/templates/publish"), 0u);
}

TEST_F(CloudBytes, RequestBuilderReturnsEveryStatusAsAResponse) {
    for (int status : {401, 429, 500}) {
        fake.on("GET", "/s", Answer::json(status, "{}"));
        EXPECT_EQ(cloud::cloud_request("GET", "/s", "").status, status);
    }
    EXPECT_EQ(fake.requests().back().header("Authorization"),
              "Bearer");  // an empty token: "Bearer " trimmed by the server
}

TEST(CloudTranscriptionRoute, Languages) {
    struct Case {
        std::string language, route;
    };
    std::vector<Case> cases{{"", "/dictation/transcribe"},
                            {"auto", "/dictation/transcribe"},
                            {"pt_BR", "/dictation/transcribe"},
                            {"en&x=1", "/dictation/transcribe"},
                            {"pt-BR", "/dictation/transcribe?language=pt-BR"},
                            {"en", "/dictation/transcribe?language=en"}};
    for (const auto& c : cases)
        EXPECT_EQ(cloud::transcription_route(c.language), c.route) << c.language;
}

}  // namespace
}  // namespace halvo::test
