// switch_to_other_org against the loopback fake cloud and the real session stores.
#include <gtest/gtest.h>

#include "core/text.hpp"
#include "dispatch/error_text.hpp"
#include "dispatch/steps/org_steps.hpp"
#include "fakes/cloud/fake_cloud.hpp"
#include "session/store.hpp"
#include "session/vault.hpp"
#include "support/test_support.hpp"

using namespace halvo;

namespace {

class OrgSwitch : public ::testing::Test {
  protected:
    void SetUp() override {
        env.set("XDG_DATA_HOME", dir.path().string());
        env.set("KADDIS_SMOKE_BOOT", std::nullopt);
        env.set("HALVO_UNSAFE_ENV", "1");
        env.set("HALVO_SESSION_STORE", std::nullopt);
        env.set("CLOUD_URL", fake.base_url());
        session::clear_session_cache();
        session::install_credential_vault(vault);
        session::session_store(std::nullopt)
            ->save({test::make_jwt(R"({"org_id":"org_b"})"), "r", {"user_1", "a@x", {}, {}}});
    }
    void TearDown() override {
        session::install_credential_vault(nullptr);
        session::clear_session_cache();
    }
    test::TempDir dir;
    test::ScopedEnv env;
    fakes::FakeCloud fake;
    std::shared_ptr<session::MemoryCredentialVault> vault =
        std::make_shared<session::MemoryCredentialVault>();
};

}  // namespace

TEST_F(OrgSwitch, NoOtherOrganisationLeavesTheSessionAsItIs) {
    fake.on("GET", "/me/organizations", fakes::Answer::json(200, R"([{"id":"org_a","name":"A"}])"));
    EXPECT_EQ(dispatch::switch_to_other_org("org_a"), std::nullopt);
    EXPECT_EQ(session::read_active_org(), std::nullopt);
    fake.on("GET", "/me/organizations", fakes::Answer::json(200, "[]"));
    EXPECT_EQ(dispatch::switch_to_other_org(std::nullopt), std::nullopt);
}

TEST_F(OrgSwitch, TheFirstOtherOrganisationInTheCloudsOrderBecomesActive) {
    fake.on(
        "GET", "/me/organizations",
        fakes::Answer::json(
            200,
            R"([{"id":"org_a","name":"A"},{"id":"org_b","name":"B"},{"id":"org_c","name":"C"}])"));
    EXPECT_EQ(dispatch::switch_to_other_org("org_a"), "org_b");
    EXPECT_EQ(session::read_active_org(), "org_b");
}

TEST_F(OrgSwitch, AFailedListingChangesNothing) {
    fake.on("GET", "/me/organizations",
            fakes::Answer::json(403, R"({"error":"forbidden","message":"no"})"));
    try {
        dispatch::switch_to_other_org("org_a");
        ADD_FAILURE() << "no failure";
    } catch (const std::exception& e) {
        EXPECT_FALSE(dispatch::error_message(e).empty());
    }
    EXPECT_EQ(session::read_active_org(), std::nullopt);
}
