// A process signed in to one organisation (in-memory credential vault, own data folder) whose cloud
// calls go to a loopback fake cloud: as a member any fixture can hold (`SignedInCloud`), and as a
// test base (`SignedInCloudTest`).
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

class SignedInCloud {
  public:
    explicit SignedInCloud(const std::string& org) {
        env.set("XDG_DATA_HOME", dir.path().string());
        env.set("KADDIS_SMOKE_BOOT", std::nullopt);
        env.set("HALVO_UNSAFE_ENV", "1");
        env.set("HALVO_SESSION_STORE", std::nullopt);
        env.set("CLOUD_URL", fake.base_url());
        session::clear_session_cache();
        session::install_credential_vault(vault);
        session::session_store(std::nullopt)
            ->save(
                {test::make_jwt(R"({"org_id":")" + org + R"("})"), "r", {"user_1", "a@x", {}, {}}});
    }
    ~SignedInCloud() {
        session::install_credential_vault(nullptr);
        session::clear_session_cache();
    }
    SignedInCloud(const SignedInCloud&) = delete;
    SignedInCloud& operator=(const SignedInCloud&) = delete;

    test::TempDir dir;
    test::ScopedEnv env;
    FakeCloud fake;
    std::shared_ptr<session::MemoryCredentialVault> vault =
        std::make_shared<session::MemoryCredentialVault>();
};

class SignedInCloudTest : public ::testing::Test, protected SignedInCloud {
  protected:
    explicit SignedInCloudTest(const std::string& org) : SignedInCloud(org) {}
};

}  // namespace halvo::fakes
