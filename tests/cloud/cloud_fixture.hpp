// The shared fixture of the cloud tests: a fake cloud over loopback HTTP, the overrides pointing at
// it, a fake session access (what the calls under test are handed), an instant clock for waits, and
// a recorder of "cloud://health" events.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "cloud/health.hpp"
#include "cloud/request.hpp"
#include "cloud/session.hpp"
#include "fakes/cloud/fake_cloud.hpp"
#include "fakes/cloud/fake_sessions.hpp"
#include "shell/backend.hpp"
#include "support/test_support.hpp"

namespace halvo::test {

// The payloads of "cloud://health" events seen by the process-wide application handle.
class HealthEvents {
  public:
    static HealthEvents& get() {
        static HealthEvents events;
        return events;
    }
    std::vector<std::string> take() {
        std::lock_guard lk(mu_);
        auto out = std::move(seen_);
        seen_.clear();
        return out;
    }

  private:
    HealthEvents() {
        shell::Builder b;
        b.window({.label = "main"});
        app_ = b.build(shell::make_headless_backend());
        app_.listen(
            [this](const std::string&, const std::string& event, const std::string& payload) {
                if (event != "cloud://health") return;
                std::lock_guard lk(mu_);
                seen_.push_back(payload);
            });
        shell::set_global_app_handle(app_);
    }
    shell::AppHandle app_;
    std::mutex mu_;
    std::vector<std::string> seen_;
};

class CloudTest : public ::testing::Test {
  protected:
    void SetUp() override {
        HealthEvents::get().take();
        cloud::cloud_health().reset();
        env.set("HALVO_UNSAFE_ENV", "1");
        env.set("CLOUD_URL", fake.base_url());
        env.set("HALVO_SESSION_STORE", "file:" + (dir / "session.json").string());
        env.set("WORKOS_CLIENT_ID", std::nullopt);
        sessions = std::make_shared<fakes::FakeSessions>();
        sessions->store(std::nullopt, {"token-1", "user_1"});
        saved_config = cloud::cloud_config();
        cloud::cloud_config().clock = &clock;
    }
    void TearDown() override {
        cloud::cloud_config() = saved_config;
        cloud::cloud_health().reset();
    }
    std::vector<std::string> health_events() { return HealthEvents::get().take(); }

    TempDir dir{"halvo-cloud-test"};
    ScopedEnv env;
    fakes::FakeCloud fake;
    std::shared_ptr<fakes::FakeSessions> sessions;
    fakes::InstantClock clock;
    cloud::CloudConfig saved_config;
};

}  // namespace halvo::test
