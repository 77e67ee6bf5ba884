// A test whose process is signed in to one organisation (in-memory credential vault, own data
// folder) and whose cloud calls go to a loopback fake cloud.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "fakes/cloud/fake_cloud.hpp"
#include "session/store.hpp"
#include "session/vault.hpp"
#include "support/test_support.hpp"

namespace halvo::fakes {

class SignedInCloudTest : public ::testing::Test {
  protected:
    explicit SignedInCloudTest(std::string org) : org_(std::move(org)) {}

    void SetUp() override {
        env.set("XDG_DATA_HOME", dir.path().string());
        env.set("KADDIS_SMOKE_BOOT", std::nullopt);
        env.set("HALVO_UNSAFE_ENV", "1");
        env.set("HALVO_SESSION_STORE", std::nullopt);
        env.set("CLOUD_URL", fake.base_url());
        session::clear_session_cache();
        session::install_credential_vault(vault);
        session::session_store(std::nullopt)
            ->save({test::make_jwt(R"({"org_id":")" + org_ + R"("})"),
                    "r",
                    {"user_1", "a@x", {}, {}}});
    }
    void TearDown() override {
        session::install_credential_vault(nullptr);
        session::clear_session_cache();
    }

    test::TempDir dir;
    test::ScopedEnv env;
    FakeCloud fake;
    std::shared_ptr<session::MemoryCredentialVault> vault =
        std::make_shared<session::MemoryCredentialVault>();

  private:
    std::string org_;
};

}  // namespace halvo::fakes
