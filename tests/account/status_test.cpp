// The deleted-workspace notice and the organisation policy refresh, read from the account record
// that the loopback fake cloud answers.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "account/account.hpp"
#include "account/policy.hpp"
#include "account/workspace_deleted.hpp"
#include "core/error.hpp"
#include "fakes/cloud/signed_in.hpp"
#include "settings/org_policy.hpp"

using namespace halvo;

namespace {

class AccountStatus : public fakes::SignedInCloudTest {
  protected:
    AccountStatus() : SignedInCloudTest("org_a") {}
    void SetUp() override {
        SignedInCloudTest::SetUp();
        account::clear_account_memos();
        settings::reset_policy_slot();
    }
    void TearDown() override {
        account::clear_account_memos();
        settings::reset_policy_slot();
        SignedInCloudTest::TearDown();
    }
    void me(const std::string& body, int status = 200) {
        account::forget_cached_account();
        fake.on("GET", "/me", fakes::Answer::json(status, body));
    }
};

}  // namespace

TEST(WorkspaceDeleted, ReadFromTheAccountRecord) {
    struct Case {
        const char* record;
        const char* written;  // nullptr: no notice
    };
    const char* full = R"({"name":"Acme","deleted_at":"t","deleted_by_name":null,"by_me":false,)"
                       R"("via":"","restorable_until":null,"purged":false})";
    const Case cases[] = {
        {R"({})", nullptr},
        {R"({"workspace_deleted":null})", nullptr},
        {R"([{"workspace_deleted":{"name":"Acme","deleted_at":"t"}}])", nullptr},
        {R"("text")", nullptr},
        {R"({"workspace_deleted":{"name":"Acme","deleted_at":"t"}})", full},
        {R"({"workspace_deleted":{"name":"Acme","deleted_at":"t","other":{"x":[1]}}})", full},
        {R"({"workspace_deleted":{"name":"Acme","deleted_at":"t","deleted_by_name":null,)"
         R"("restorable_until":null}})",
         full},
        {R"({"workspace_deleted":{"name":"Acme"}})", nullptr},
        {R"({"workspace_deleted":{"name":"Acme","deleted_at":"t","by_me":null}})", nullptr},
        {R"({"workspace_deleted":{"name":"Acme","deleted_at":"t","purged":null}})", nullptr},
        {R"({"workspace_deleted":{"name":"Acme","deleted_at":"t","via":null}})", nullptr},
        {R"({"workspace_deleted":{"name":null,"deleted_at":"t"}})", nullptr},
        {R"({"workspace_deleted":"deleted"})", nullptr},
        {R"({"workspace_deleted":7})", nullptr},
        {R"({"workspace_deleted":true})", nullptr},
        {R"({"workspace_deleted":{"name":"A","deleted_at":"t","deleted_by_name":"Bo","by_me":true,)"
         R"("via":"admin","restorable_until":"u","purged":true}})",
         R"({"name":"A","deleted_at":"t","deleted_by_name":"Bo","by_me":true,"via":"admin",)"
         R"("restorable_until":"u","purged":true})"},
    };
    for (const auto& c : cases) {
        auto notice = account::read_workspace_deleted(nlohmann::json::parse(c.record));
        if (!c.written) {
            EXPECT_FALSE(notice) << c.record;
            continue;
        }
        ASSERT_TRUE(notice) << c.record;
        EXPECT_EQ(rec::write(*notice), c.written) << c.record;
        EXPECT_EQ(rec::read<account::WorkspaceDeleted>(rec::write(*notice)), *notice);
    }
    auto from_array = rec::read<account::WorkspaceDeleted>(R"(["Acme","t"])");
    EXPECT_EQ(rec::write(from_array), full);
    EXPECT_THROW(
        rec::read<account::WorkspaceDeleted>(R"(["a","b",null,false,"",null,false,"extra"])"),
        Error);
}

TEST_F(AccountStatus, WorkspaceDeletionIsNothingWhenTheRecordCannotBeHad) {
    me(R"({"workspace_deleted":{"name":"Acme","deleted_at":"t"}})");
    ASSERT_TRUE(account::workspace_deletion(*access));
    EXPECT_EQ(account::workspace_deletion(*access)->name, "Acme");
    me(R"({"message":"down"})", 503);
    EXPECT_FALSE(account::workspace_deletion(*access));
}

TEST_F(AccountStatus, PolicyRefreshStoresWhatTheRecordSays) {
    me(R"({"policy":{"posture":"sandboxed","agent_defaults":{"engine":{"value":"codex",)"
       R"("locked":true}}}})");
    account::fetch_org_policy(*access);
    auto p = settings::read_policy_cache();
    EXPECT_EQ(p.posture, settings::OrgPosture::sandboxed);
    EXPECT_EQ(p.escalation, settings::Escalation::members_can_approve);
    EXPECT_FALSE(p.require_sandbox);
    EXPECT_EQ(p.agent_defaults.engine, (settings::AgentDefaultField{"codex", true}));
    EXPECT_EQ(p.agent_defaults.mode, (settings::AgentDefaultField{"autoAccept", false}));

    // No policy at all: the organisation has none, so the default applies.
    me(R"({"email_enabled":true})");
    account::fetch_org_policy(*access);
    EXPECT_EQ(settings::read_policy_cache(), settings::OrgPolicy{});
}

TEST_F(AccountStatus, APolicyThatCannotBeUnderstoodNeverRelaxesTheCachedOne) {
    me(R"({"policy":{"posture":"sandboxed","require_sandbox":true}})");
    account::fetch_org_policy(*access);
    const auto strict = settings::read_policy_cache();
    ASSERT_TRUE(strict.require_sandbox);
    for (const char* record :
         {R"({"policy":{"posture":"quarantined"}})", R"({"policy":{"allowed_domains":null}})",
          R"({"policy":{"require_sandbox":"no"}})", R"({"policy":"open"})",
          R"(["not","an","object"])"}) {
        me(record);
        account::fetch_org_policy(*access);
        settings::reset_policy_slot();  // read what a restart would read too
        EXPECT_EQ(settings::read_policy_cache(), strict) << record;
    }
    // Signed in but the cloud fails: nothing changes either.
    me(R"({"message":"busy"})", 503);
    account::fetch_org_policy(*access);
    EXPECT_EQ(settings::read_policy_cache(), strict);
}

TEST_F(AccountStatus, SignedOutThePolicyRefreshAsksNothing) {
    session::session_store(std::nullopt)->clear();
    me(R"({"policy":{"posture":"full_access"}})");
    account::fetch_org_policy(*access);
    EXPECT_EQ(fake.count("GET", "/me"), 0u);
    EXPECT_EQ(settings::read_policy_cache(), settings::OrgPolicy{});
}

TEST(AgentDefaults, ReadingRules) {
    using settings::AgentDefaultField;
    using settings::WorkspaceAgentDefaults;
    const WorkspaceAgentDefaults dflt;
    auto read = [](const char* t) { return rec::read<WorkspaceAgentDefaults>(t); };
    EXPECT_EQ(read("{}"), dflt);
    EXPECT_EQ(read("[]"), dflt);
    EXPECT_EQ(read(R"({"mode":{}})").mode, (AgentDefaultField{std::nullopt, false}));
    EXPECT_EQ(read(R"({"mode":{"value":null,"locked":true}})").mode,
              (AgentDefaultField{std::nullopt, true}));
    auto effort = read(R"({"effort":{"value":"high","locked":true},"x":[{}]})");
    EXPECT_EQ(effort.effort, (AgentDefaultField{"high", true}));
    EXPECT_EQ(effort.mode, dflt.mode);
    auto two = read(R"([{"value":"codex"},{"value":"m","locked":true}])");
    EXPECT_EQ(two.engine.value, "codex");
    EXPECT_EQ(two.model, (AgentDefaultField{"m", true}));
    EXPECT_EQ(two.mode.value, "autoAccept");
    EXPECT_EQ(rec::read<AgentDefaultField>(R"(["v"])"), (AgentDefaultField{"v", false}));
    for (const char* bad :
         {R"({"engine":{"locked":"yes"}})", R"({"engine":{"value":3}})", R"({"mode":null})",
          R"({"engine":{},"engine":{}})", R"([{},{},{},{},{}])", R"(null)", R"("x")"})
        EXPECT_THROW(read(bad), Error) << bad;
    EXPECT_THROW(rec::read<AgentDefaultField>(R"(["a",true,1])"), Error);
    EXPECT_EQ(
        rec::write(dflt),
        R"({"engine":{"value":null,"locked":false},"model":{"value":null,"locked":false},)"
        R"("mode":{"value":"autoAccept","locked":false},"effort":{"value":null,"locked":false}})");
}
