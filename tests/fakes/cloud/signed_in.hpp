// A process signed in to one organisation (a private credential vault in its own data folder) whose
// cloud calls go to a loopback fake cloud: as a member any fixture can hold (`SignedInCloud`), and
// as a test base (`SignedInCloudTest`).
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "cloud/session.hpp"
#include "fakes/cloud/fake_cloud.hpp"
#include "session/store.hpp"
#include "support/test_support.hpp"

namespace halvo::fakes {

class SignedInCloud {
  public:
    explicit SignedInCloud(const std::string& org) {
        test::use_private_credential_vault(env, dir.path());
        env.set("KADDIS_SMOKE_BOOT", std::nullopt);
        env.set("HALVO_UNSAFE_ENV", "1");
        env.set("HALVO_SESSION_STORE", std::nullopt);
        env.set("CLOUD_URL", fake.base_url());
        session::session_store(std::nullopt)
            ->save(
                {test::make_jwt(R"({"org_id":")" + org + R"("})"), "r", {"user_1", "a@x", {}, {}}});
    }
    SignedInCloud(const SignedInCloud&) = delete;
    SignedInCloud& operator=(const SignedInCloud&) = delete;

    test::TempDir dir;
    test::ScopedEnv env;
    FakeCloud fake;
    // What the cloud calls take their token from: the stored session (no refresh).
    std::shared_ptr<cloud::StoredSessionAccess> access =
        std::make_shared<cloud::StoredSessionAccess>();
};

class SignedInCloudTest : public ::testing::Test, protected SignedInCloud {
  protected:
    explicit SignedInCloudTest(const std::string& org) : SignedInCloud(org) {}
};

}  // namespace halvo::fakes
