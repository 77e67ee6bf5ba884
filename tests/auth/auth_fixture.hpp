// A sign-in test world: private store and data folders, the fake identity service and the fake
// cloud reached through the gated overrides, a headless app whose events are recorded, and short
// retry waits.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "auth/services.hpp"
#include "cloud/session.hpp"
#include "fakes/cloud/fake_cloud.hpp"
#include "fakes/identity/fake_identity.hpp"
#include "session/session.hpp"
#include "session/store.hpp"
#include "support/test_support.hpp"

namespace halvo::test {

struct RecordedEvent {
    std::string event;
    std::string payload;
};

class AuthWorld : public ::testing::Test {
  protected:
    void SetUp() override;
    void TearDown() override;

    std::filesystem::path session_file() const { return dir_ / "store" / "session.json"; }
    // The store the process resolves for the organisation (nothing: the unscoped one).
    std::shared_ptr<session::CachedSessionStore> store(std::optional<std::string> org = {}) const;
    // Stores a freshly minted session of the person (scoped to org when given) in that store.
    session::Session seed(const std::string& user_id, std::optional<std::string> org = {},
                          std::optional<std::chrono::seconds> ttl = {},
                          std::optional<std::string> into_store_of = {});
    session::Session session_of(const fakes::IssuedTokens& t) const;

    std::vector<RecordedEvent> events() const;
    void clear_events();
    int event_count(const std::string& name) const;
    // The first payload of the event, waiting for it up to a few seconds.
    std::optional<std::string> wait_event(const std::string& name) const;

    TempDir dir_{"halvo-auth"};
    std::unique_ptr<ScopedEnv> env_;
    std::unique_ptr<fakes::FakeIdentity> idp_;
    std::unique_ptr<fakes::FakeCloud> cloud_;
    fakes::IdentityUser ada_{"user_ada", "ada@example.com", "Ada", "Lovelace", {"org_A", "org_B"}};
    // The cloud calls' session access as the application builds it (the sign-in module's refresh).
    std::shared_ptr<cloud::SessionAccess> access_ = auth::sign_in_session_access();
    fakes::IdentityUser bob_{"user_bob", "bob@example.com", std::nullopt, std::nullopt, {"org_A"}};

  private:
    std::function<void()> detach_;
    mutable std::mutex mu_;
    std::vector<RecordedEvent> events_;
};

// Acts as the browser: opens the authorisation URL at the fake identity service and follows its
// redirect to the loopback callback. Returns the callback page's status and body.
std::pair<int, std::string> browse_sign_in(const std::string& authorize_url);
// One GET to a loopback address ("http://127.0.0.1:<port><target>").
std::pair<int, std::string> http_get(int port, const std::string& target);

}  // namespace halvo::test
