// The organisation switch against the fake identity service: reuse, refresh or exchange, the
// clearing of the previous scope and the pin written last.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "auth/org.hpp"
#include "auth_fixture.hpp"
#include "core/error.hpp"
#include "paths/paths.hpp"

using namespace halvo;
using namespace halvo::auth;

namespace {

class Switch : public test::AuthWorld {
  protected:
    std::optional<std::string> pinned() const {
        auto p = paths::active_org_path();
        if (!std::filesystem::exists(p)) return std::nullopt;
        return test::read_text(p);
    }
    std::string failure(const std::string& id) {
        try {
            rescope_session_to_org(id);
        } catch (const Error& e) {
            return e.outermost();
        }
        return "<no failure>";
    }
};

}  // namespace

TEST_F(Switch, TrimsTheIdAndRefusesABlankOne) {
    EXPECT_EQ(failure(" \t\n"), "organization id is required");
    EXPECT_TRUE(idp_->calls().empty());
    seed(ada_.id);
    rescope_session_to_org("  org_B\n");
    EXPECT_EQ(pinned(), "org_B");
    EXPECT_EQ(idp_->calls().back().body.at("organization_id"), "org_B");
}

TEST_F(Switch, TheActiveOrganisationOnlyRewritesThePin) {
    write_active_org("org_A");
    seed(ada_.id, "org_A", {}, "org_A");
    auto before = active_org_generation();
    rescope_session_to_org("org_A");
    EXPECT_TRUE(idp_->calls().empty());
    EXPECT_EQ(pinned(), "org_A");
    EXPECT_EQ(active_org_generation(), before + 1);
}

TEST_F(Switch, TheUnscopedSessionIsExchangedAndCleared) {
    seed(ada_.id);
    rescope_session_to_org("org_B");
    EXPECT_EQ(idp_->count("organization"), 1);
    EXPECT_EQ(store()->load_fresh(), std::nullopt);
    EXPECT_EQ(session::token_org_id(store("org_B")->load_fresh()->access_token), "org_B");
    EXPECT_EQ(pinned(), "org_B");
}

TEST_F(Switch, TheTargetsOwnSessionIsRefreshedAndReused) {
    write_active_org("org_A");
    auto a = seed(ada_.id, "org_A", {}, "org_A");
    seed(ada_.id, "org_B", std::chrono::seconds(0), "org_B");
    rescope_session_to_org("org_B");
    EXPECT_EQ(idp_->count("refresh_token"), 1);
    EXPECT_EQ(idp_->count("organization"), 0);
    EXPECT_EQ(pinned(), "org_B");
    EXPECT_EQ(store("org_A")->load_fresh(),
              a);  // only a session exchanged from the active one clears it
}

TEST_F(Switch, ARevokedTargetSessionFallsBackToTheActiveOne) {
    write_active_org("org_A");
    auto a = seed(ada_.id, "org_A", {}, "org_A");
    auto b = seed(ada_.id, "org_B", {}, "org_B");
    idp_->revoke(b.refresh_token);
    rescope_session_to_org("org_B");
    EXPECT_EQ(idp_->count("organization"), 1);
    EXPECT_EQ(idp_->calls().back().body.at("refresh_token"), a.refresh_token);
    EXPECT_EQ(store("org_A")->load_fresh(), std::nullopt);
    EXPECT_EQ(pinned(), "org_B");
}

TEST_F(Switch, FailuresLeaveThePinAndTheStores) {
    EXPECT_EQ(failure("org_B"), "no active session");
    auto s = seed(bob_.id);
    auto text = failure("org_B");  // bob is not a member of org_B
    EXPECT_EQ(text.rfind("WorkOS org authentication failed (403 Forbidden): {", 0), 0u) << text;
    EXPECT_EQ(pinned(), std::nullopt);
    EXPECT_EQ(store()->load_fresh(), s);
    EXPECT_EQ(store("org_B")->load_fresh(), std::nullopt);
}

TEST(ChooseScopeOrg, FollowsTheClaimAndTheList) {
    using V = std::vector<std::string>;
    EXPECT_EQ(choose_scope_org(std::nullopt, V{}), std::nullopt);
    EXPECT_EQ(choose_scope_org(std::nullopt, V{"A", "B"}), "A");
    EXPECT_EQ(choose_scope_org("C", V{}), "C");
    EXPECT_EQ(choose_scope_org("B", V{"A", "B"}), "B");
    EXPECT_EQ(choose_scope_org("C", V{"A", "B"}), "A");
}

TEST_F(Switch, TheProfilePushNamesThePersonAndReportsARefusal) {
    struct Case {
        std::optional<std::string> first, last;
        std::string name;
    };
    std::vector<Case> cases = {{"Ada", std::nullopt, "Ada"},
                               {std::nullopt, "Lovelace", "ada@example.com"},
                               {"", "Lovelace", " Lovelace"},
                               {"Ada", "Lovelace", "Ada Lovelace"}};
    for (const auto& c : cases) {
        cloud_->clear_log();
        session::Session s{"tok", "r", {"u", "ada@example.com", c.first, c.last}};
        push_profile_to_cloud(cloud_->base_url() + "//", s);
        auto r = cloud_->requests().at(0);
        EXPECT_EQ(r.target, "/me");
        EXPECT_EQ(r.header("Authorization"), "Bearer tok");
        EXPECT_EQ(nlohmann::json::parse(r.body)["name"], c.name);
    }
    cloud_->clear_log();
    cloud_->on("POST", "/me", fakes::Answer::json(401, "{}"));
    try {
        push_profile_to_cloud(cloud_->base_url(), session::Session{"tok", "r", {"u", "e", {}, {}}});
        FAIL() << "expected a refusal";
    } catch (const std::exception& e) {
        EXPECT_STREQ(e.what(), "cloud /me returned 401 Unauthorized");
    }
    EXPECT_EQ(cloud_->count("POST", "/me"), 1u);  // no refresh, no retry
}
