// switch_to_other_org against the loopback fake cloud and the real session stores.
#include <gtest/gtest.h>

#include "auth/org_steps.hpp"
#include "dispatch/error_text.hpp"
#include "fakes/cloud/fake_cloud.hpp"
#include "fakes/cloud/signed_in.hpp"
#include "session/store.hpp"

using namespace halvo;
using namespace halvo::auth;

namespace {

class OrgSwitch : public fakes::SignedInCloudTest {
  protected:
    OrgSwitch() : SignedInCloudTest("org_b") {}
};

}  // namespace

TEST_F(OrgSwitch, NoOtherOrganisationLeavesTheSessionAsItIs) {
    fake.on("GET", "/me/organizations", fakes::Answer::json(200, R"([{"id":"org_a","name":"A"}])"));
    EXPECT_EQ(auth::switch_to_other_org(*access, "org_a"), std::nullopt);
    EXPECT_EQ(session::read_active_org(), std::nullopt);
    fake.on("GET", "/me/organizations", fakes::Answer::json(200, "[]"));
    EXPECT_EQ(auth::switch_to_other_org(*access, std::nullopt), std::nullopt);
}

TEST_F(OrgSwitch, TheFirstOtherOrganisationInTheCloudsOrderBecomesActive) {
    fake.on(
        "GET", "/me/organizations",
        fakes::Answer::json(
            200,
            R"([{"id":"org_a","name":"A"},{"id":"org_b","name":"B"},{"id":"org_c","name":"C"}])"));
    EXPECT_EQ(auth::switch_to_other_org(*access, "org_a"), "org_b");
    EXPECT_EQ(session::read_active_org(), "org_b");
}

TEST_F(OrgSwitch, AFailedListingChangesNothing) {
    fake.on("GET", "/me/organizations",
            fakes::Answer::json(403, R"({"error":"forbidden","message":"no"})"));
    try {
        auth::switch_to_other_org(*access, "org_a");
        ADD_FAILURE() << "no failure";
    } catch (const std::exception& e) {
        EXPECT_FALSE(dispatch::error_message(e).empty());
    }
    EXPECT_EQ(session::read_active_org(), std::nullopt);
}
