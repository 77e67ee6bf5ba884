// The session refresh over the fake identity service: one exchange for concurrent callers, tokens
// the cloud refused, dead refresh tokens, adoption of another writer's session, and the events.
#include <gtest/gtest.h>

#include <future>

#include "auth/expiry.hpp"
#include "auth/refresh.hpp"
#include "auth_fixture.hpp"
#include "live/live.hpp"

using namespace halvo;
using namespace halvo::auth;

namespace {

class Refresh : public test::AuthWorld {
  protected:
    // Writes a session behind the cache, as another process sharing the vault would.
    void write_behind(const session::Session& s) {
        session::FileSessionStore(session_file()).save(s);
    }
    std::string failure(std::function<void()> fn) {
        try {
            fn();
        } catch (const std::exception& e) {
            return e.what();
        }
        return "<no failure>";
    }
};

constexpr auto kStale = std::chrono::seconds(0);

}  // namespace

TEST_F(Refresh, TenConcurrentCallersShareOneExchange) {
    auto stale = seed(ada_.id, "org_A", kStale);
    std::vector<std::future<session::Session>> calls;
    for (int i = 0; i < 10; ++i)
        calls.push_back(std::async(std::launch::async,
                                   [this] { return refresh_session("client_test", *store()); }));
    std::vector<session::Session> got;
    for (auto& c : calls) got.push_back(c.get());
    EXPECT_EQ(idp_->count("refresh_token"), 1);
    for (const auto& s : got) EXPECT_EQ(s, got.front());
    EXPECT_NE(got.front().refresh_token, stale.refresh_token);
    EXPECT_FALSE(token_is_stale(got.front().access_token));
    EXPECT_EQ(event_count("session://restored"), 0);  // no expiry was announced
}

TEST_F(Refresh, ATokenTheCloudRefusedIsRefreshedEvenWhenItsClaimLooksFresh) {
    auto fresh = seed(ada_.id);
    EXPECT_EQ(refresh_session("client_test", *store()), fresh);
    EXPECT_EQ(idp_->count("refresh_token"), 0);
    auto renewed = refresh_session("client_test", *store(), fresh.access_token);
    EXPECT_EQ(idp_->count("refresh_token"), 1);
    EXPECT_NE(renewed.access_token, fresh.access_token);
    // A caller queued behind that refresh, refused with the same old token, takes the new one.
    EXPECT_EQ(refresh_session("client_test", *store(), fresh.access_token), renewed);
    EXPECT_EQ(idp_->count("refresh_token"), 1);
}

TEST_F(Refresh, ClassifyDistrustsTheRefusedTokenButNotADifferentFreshOne) {
    auto fresh = seed(ada_.id);
    EXPECT_EQ(classify_refresh_failure("client_test", *store(), "some-older-token").kind,
              RefreshOutcome::Kind::fresh);
    EXPECT_EQ(idp_->count("refresh_token"), 0);
    EXPECT_EQ(classify_refresh_failure("client_test", *store(), fresh.access_token).kind,
              RefreshOutcome::Kind::fresh);
    EXPECT_EQ(idp_->count("refresh_token"), 1);
}

TEST_F(Refresh, ADeadRefreshTokenAdoptsAnotherWritersFreshSession) {
    auto mine = seed(ada_.id, std::nullopt, kStale);
    auto theirs = session_of(idp_->mint(ada_.id));
    write_behind(theirs);
    idp_->revoke(mine.refresh_token);
    EXPECT_EQ(refresh_session("client_test", *store()), theirs);
    EXPECT_EQ(idp_->count("refresh_token"), 1);
    EXPECT_EQ(event_count("session://expired"), 0);
    EXPECT_FALSE(refresh_token_is_dead(mine));
    EXPECT_EQ(store()->load(), theirs);
}

TEST_F(Refresh, ADeadAdoptedSessionEndsTheSessionOnce) {
    auto mine = seed(ada_.id, std::nullopt, kStale);
    auto theirs = session_of(idp_->mint(ada_.id, std::nullopt, kStale));
    write_behind(theirs);
    idp_->revoke(mine.refresh_token);
    idp_->revoke(theirs.refresh_token);
    EXPECT_EQ(failure([&] {
                  refresh_session("client_test", *store());
              }).rfind("WorkOS refresh failed (400 Bad Request): ", 0),
              0u);
    EXPECT_EQ(idp_->count("refresh_token"), 2);
    EXPECT_TRUE(refresh_token_is_dead(theirs));
    EXPECT_TRUE(live::session_expired());
    // Later callers learn it without asking the identity service again.
    EXPECT_EQ(failure([&] { refresh_session("client_test", *store()); }),
              "session expired; sign in again");
    EXPECT_EQ(classify_refresh_failure("client_test", *store(), theirs.access_token).kind,
              RefreshOutcome::Kind::over);
    EXPECT_EQ(idp_->count("refresh_token"), 2);
    EXPECT_EQ(event_count("session://expired"), 1);

    // A session stored by a sign-in elsewhere restores it: one "restored", then none.
    auto signed_in = session_of(idp_->mint(ada_.id, std::nullopt, kStale));
    write_behind(signed_in);
    auto gen = session_restored_notify().generation();
    auto renewed = refresh_session("client_test", *store());
    EXPECT_NE(renewed.refresh_token, signed_in.refresh_token);
    EXPECT_EQ(event_count("session://restored"), 1);
    EXPECT_FALSE(live::session_expired());
    EXPECT_GT(session_restored_notify().generation(), gen);
    refresh_session("client_test", *store(), renewed.access_token);
    EXPECT_EQ(event_count("session://restored"), 1);
}

TEST_F(Refresh, EmptyStoreAndThrottling) {
    EXPECT_EQ(classify_refresh_failure("client_test", *store(), "t").kind,
              RefreshOutcome::Kind::stands);
    EXPECT_EQ(failure([&] { refresh_session("client_test", *store()); }), "no session to refresh");

    auto stale = seed(ada_.id, std::nullopt, kStale);
    idp_->script({fakes::throttled_answer("900")});
    EXPECT_EQ(failure([&] { refresh_session("client_test", *store()); }),
              "WorkOS refresh failed (429 Too Many Requests): {\"message\":\"Too many requests\"}");
    idp_->script({fakes::throttled_answer("900")});
    auto outcome = classify_refresh_failure("client_test", *store(), stale.access_token);
    EXPECT_EQ(outcome.kind, RefreshOutcome::Kind::throttled);
    EXPECT_EQ(outcome.wait, std::chrono::seconds(300));
    EXPECT_EQ(store()->load(), stale);  // a throttled refresh leaves the session as it was
    idp_->script({fakes::invalid_grant_answer(500), fakes::invalid_grant_answer(500),
                  fakes::invalid_grant_answer(500)});
    EXPECT_EQ(classify_refresh_failure("client_test", *store(), stale.access_token).kind,
              RefreshOutcome::Kind::stands);
    EXPECT_EQ(idp_->count("refresh_token"), 5);
}
