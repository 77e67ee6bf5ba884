// Boot identity sync against a loopback fake of the cloud's /me route.
#include "session/identity_sync.hpp"

#include <gtest/gtest.h>
#include <httplib.h>

#include <mutex>
#include <thread>

#include "core/error.hpp"

using namespace halvo;
using session::Session;

namespace {

class FakeCloud {
  public:
    FakeCloud() {
        srv_.Post("/me", [this](const httplib::Request& req, httplib::Response& res) {
            std::lock_guard lk(mu_);
            seen_.push_back(req.get_header_value("Authorization") + " " + req.body);
            int status = statuses_.empty() ? 200 : statuses_.front();
            if (!statuses_.empty()) statuses_.erase(statuses_.begin());
            res.status = status;
        });
        port_ = srv_.bind_to_any_port("127.0.0.1");
        thread_ = std::thread([this] { srv_.listen_after_bind(); });
        while (!srv_.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ~FakeCloud() {
        srv_.stop();
        thread_.join();
    }
    std::string base() const { return "http://127.0.0.1:" + std::to_string(port_); }
    void script(std::vector<int> s) {
        std::lock_guard lk(mu_);
        statuses_ = std::move(s);
    }
    std::vector<std::string> seen() {
        std::lock_guard lk(mu_);
        return seen_;
    }

  private:
    httplib::Server srv_;
    int port_ = 0;
    std::thread thread_;
    std::mutex mu_;
    std::vector<int> statuses_;
    std::vector<std::string> seen_;
};

class StubStore : public session::SessionStore {
  public:
    std::optional<Session> s;
    void save(const Session& v) override { s = v; }
    std::optional<Session> load() override { return s; }
    std::optional<Session> load_fresh() override { return s; }
    void clear() override { s.reset(); }
    std::string label() const override { return "stub"; }
};

struct Harness {
    FakeCloud cloud;
    std::shared_ptr<StubStore> store = std::make_shared<StubStore>();
    int refreshes = 0;
    bool refresh_fails = false;
    session::IdentitySyncOps ops() {
        auto o = session::default_identity_sync_ops(nullptr);
        o.read_active_org = [] { return std::optional<std::string>(); };
        o.session_store = [this](const std::optional<std::string>&) { return store; };
        o.cloud_base_url = [this] { return cloud.base() + "/"; };
        o.workos_client_id = [] { return std::string("client_x"); };
        o.refresh_session = [this](session::SessionStore& st, const std::string& client) {
            EXPECT_EQ(client, "client_x");
            ++refreshes;
            if (refresh_fails) throw Error("session expired; sign in again");
            auto s = *st.load();
            s.access_token = "fresh";
            st.save(s);
            return s;
        };
        return o;
    }
};

const Session kSession{"old", "rt", {"u", "ana@x.io", "Ana", std::nullopt}};

}  // namespace

TEST(IdentitySync, NameRule) {
    EXPECT_EQ(session::identity_name({"u", "e@x", "Ana", "Lima"}), "Ana Lima");
    EXPECT_EQ(session::identity_name({"u", "e@x", "Ana", std::nullopt}), "Ana");
    EXPECT_EQ(session::identity_name({"u", "e@x", std::nullopt, "Lima"}), "e@x");
    EXPECT_EQ(session::identity_report_json({"u", "e@x", "Ana", std::nullopt}),
              R"({"email":"e@x","name":"Ana"})");
}

TEST(IdentitySync, SignedOutMakesNoRequest) {
    Harness h;
    session::boot_identity_sync(h.ops());
    EXPECT_TRUE(h.cloud.seen().empty());
}

TEST(IdentitySync, ReportsOnceWhenAccepted) {
    Harness h;
    h.store->s = kSession;
    session::boot_identity_sync(h.ops());
    EXPECT_EQ(h.cloud.seen(),
              std::vector<std::string>{R"(Bearer old {"email":"ana@x.io","name":"Ana"})"});
    EXPECT_EQ(h.refreshes, 0);
}

TEST(IdentitySync, RefreshesOnceAfterARefusal) {
    Harness h;
    h.store->s = kSession;
    h.cloud.script({401, 200});
    testing::internal::CaptureStderr();
    session::boot_identity_sync(h.ops());
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    auto seen = h.cloud.seen();
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[1].rfind("Bearer fresh ", 0), 0u);
    EXPECT_EQ(h.refreshes, 1);
}

TEST(IdentitySync, SecondFailureWarnsOnceAndFailedRefreshIsSilent) {
    Harness h;
    h.store->s = kSession;
    h.cloud.script({500, 503});
    testing::internal::CaptureStderr();
    session::boot_identity_sync(h.ops());
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "warning: boot identity sync failed: cloud /me returned 503 Service Unavailable\n");
    EXPECT_EQ(h.cloud.seen().size(), 2u);

    Harness h2;
    h2.store->s = kSession;
    h2.refresh_fails = true;
    h2.cloud.script({401});
    testing::internal::CaptureStderr();
    session::boot_identity_sync(h2.ops());
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(h2.cloud.seen().size(), 1u);
}

TEST(IdentitySync, TokensGoOnlyOverTlsOrToThisMachine) {
    try {
        session::push_identity("http://example.com", kSession);
        FAIL();
    } catch (const Error& e) {
        EXPECT_NE(e.display().find("plain http is allowed only to loopback hosts"),
                  std::string::npos)
            << e.display();
    }
}

// The bearer header goes through the client's header checks: a token that would add a header
// line is refused before anything is sent, and the token never appears in the error.
TEST(IdentitySync, ATokenThatWouldSplitTheHeaderIsNeverSent) {
    Harness h;
    Session bad = kSession;
    bad.access_token = "tok\r\nX-Evil: 1";
    try {
        session::push_identity(h.cloud.base(), bad);
        FAIL();
    } catch (const Error& e) {
        EXPECT_EQ(e.display().find("X-Evil"), std::string::npos) << e.display();
    }
    EXPECT_TRUE(h.cloud.seen().empty());
}
