// The chat routes' request against the fake cloud over loopback HTTP: one refresh on 401, the
// waits on 429, the error naming path, status and body, and the organisation check of reads.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "cloud/chat_request.hpp"
#include "cloud/error.hpp"
#include "cloud_fixture.hpp"
#include "core/text.hpp"

using namespace std::chrono_literals;
using halvo::fakes::Answer;
using halvo::fakes::FakeCloud;
using json = nlohmann::json;

namespace halvo::test {
namespace {

class ChatRequest : public CloudTest {
  protected:
    // The failure text of a POST to the project channel route ("" when it succeeds).
    std::string post_error() {
        try {
            cloud::chat_request<json>(*sessions, "POST", "/channels/project",
                                      json{{"projectUid", "u"}});
        } catch (const Error& e) {
            return e.display();
        }
        return "";
    }
};

TEST_F(ChatRequest, RefreshesOnceOn401AndResendsWithTheNewToken) {
    fake.script("POST", "/channels/project",
                FakeCloud::unauthorized_then(Answer::json(200, R"({"ok":true})")));
    EXPECT_EQ(post_error(), "");
    auto reqs = fake.requests();
    ASSERT_EQ(reqs.size(), 2u);
    EXPECT_EQ(reqs[0].header("Authorization"), "Bearer token-1");
    EXPECT_EQ(reqs[1].header("Authorization"), "Bearer token-1-refreshed");
    EXPECT_EQ(reqs[1].body, R"({"projectUid":"u"})");

    // The resend's 401 is an answer like any other.
    fake.script("POST", "/channels/project", {Answer::text(401, "nope")});
    EXPECT_EQ(post_error(), "cloud /channels/project returned 401: nope");
    EXPECT_EQ(sessions->refreshes(), 2);
}

TEST_F(ChatRequest, WaitsOn429ThenFailsWithTheAnswer) {
    fake.script("POST", "/channels/project",
                FakeCloud::rate_limited(9, std::nullopt, Answer::json(200, "{}")));
    EXPECT_EQ(post_error(), R"(cloud /channels/project returned 429: {"message":"slow down",)"
                            R"("reason":"rate_limited"})");
    EXPECT_EQ(fake.count("POST", "/channels/project"), 5u);
    EXPECT_EQ(clock.sleeps(),
              (std::vector<std::chrono::nanoseconds>{250ms, 500ms, 1000ms, 2000ms}));

    fake.clear_log();
    fake.script("POST", "/channels/project",
                FakeCloud::rate_limited(1, "3", Answer::json(200, "{}")));
    EXPECT_EQ(post_error(), "");
    EXPECT_EQ(clock.sleeps().back(), std::chrono::nanoseconds(3s));
}

TEST_F(ChatRequest, ReadUnderAnotherOrganisationIsDropped) {
    fake.on("GET", "/channels?type=channel", Answer::json(200, "[]"));
    EXPECT_EQ(cloud::chat_request<json>(*sessions, "GET", "/channels?type=channel"), json::array());

    // The refresh lands in another organisation while the read is under way.
    const auto other = test::make_jwt(R"({"org_id":"org_2"})");
    sessions->on_refresh([&](const std::string&, const std::optional<std::string>&) {
        sessions->store(std::nullopt, {other, "user_1"});
        return other;
    });
    fake.script("GET", "/channels?type=channel",
                FakeCloud::unauthorized_then(Answer::json(200, "[]")));
    try {
        cloud::chat_request<json>(*sessions, "GET", "/channels?type=channel");
        ADD_FAILURE() << "kept";
    } catch (const Error& e) {
        EXPECT_EQ(e.display(),
                  "the workspace changed while /channels?type=channel was being read; its answer "
                  "is dropped");
    }
}

}  // namespace
}  // namespace halvo::test
