// The account, drive and notice commands through the dispatcher, against the real server and the
// loopback fake cloud: answers, fallbacks and argument refusals as the front end sees them.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "account/account.hpp"
#include "account/commands.hpp"
#include "db/app_state.hpp"
#include "dispatch/context_helpers.hpp"
#include "dispatch/invoke_helpers.hpp"
#include "fakes/cloud/signed_in.hpp"
#include "notices/commands.hpp"
#include "settings/org_policy.hpp"
#include "support/local_index_fixture.hpp"

using namespace halvo;
using dispatch::testing::call;
using dispatch::testing::err;
using dispatch::testing::ok;

namespace {

class AccountCommands : public test::LocalIndexFixture {
  protected:
    void SetUp() override {
        LocalIndexFixture::SetUp();
        cloud.emplace("org_a");
        account::clear_account_memos();
        settings::reset_policy_slot();
        auto state = std::make_shared<db::AppState>(db::AppState{pool()});
        app = dispatch::testing::make_app(
            dispatch::testing::handler_of(&account::register_commands, &notices::register_commands),
            {}, dispatch::testing::context_with(state));
    }
    void TearDown() override {
        account::clear_account_memos();
        settings::reset_policy_slot();
        cloud.reset();
        LocalIndexFixture::TearDown();
    }
    void me(const std::string& body, int status = 200) {
        account::forget_cached_account();
        cloud->fake.on("GET", "/me", fakes::Answer::json(status, body));
    }
    std::optional<fakes::SignedInCloud> cloud;
    shell::AppHandle app;
};

}  // namespace

TEST_F(AccountCommands, StatusAnswersAndTheirFallbacks) {
    me(R"({"email_enabled":true,"calendar_enabled":true,"is_org_admin":true,"is_org_owner":false,)"
       R"("quota":{"drive":{"used_bytes":1}},"policy":{"posture":"sandboxed"}})");
    EXPECT_EQ(call(app, "email_enabled", "{}"), ok("true"));
    EXPECT_EQ(call(app, "calendar_enabled", "{}"), ok("true"));
    EXPECT_EQ(
        call(app, "billing_access", "{}"),
        ok(R"({"is_org_admin":true,"is_org_owner":false,"quota":{"drive":{"used_bytes":1}}})"));
    EXPECT_EQ(settings::read_policy_cache().posture, settings::OrgPosture::sandboxed);
    EXPECT_EQ(cloud->fake.count("GET", "/me"), 1u);  // one fetch serves the repeats

    // Signed out: nothing fails, nothing is granted.
    session::session_store(std::nullopt)->clear();
    account::clear_account_memos();
    EXPECT_EQ(call(app, "email_enabled", "{}"), ok("false"));
    EXPECT_EQ(call(app, "calendar_enabled", "{}"), ok("false"));
    EXPECT_EQ(call(app, "billing_access", "{}"),
              ok(R"({"is_org_admin":false,"is_org_owner":false,"quota":null})"));
    EXPECT_EQ(call(app, "workspace_deleted_status", "{}"), ok("null"));
}

TEST_F(AccountCommands, DeletedWorkspaceStatusAndMovingOff) {
    me(R"({})");
    EXPECT_EQ(call(app, "workspace_deleted_status", "{}"), ok("null"));
    EXPECT_EQ(call(app, "org_move_off_deleted", "{}"), err("this workspace was not deleted"));
    EXPECT_EQ(cloud->fake.count("GET", "/me/organizations"), 0u);

    me(R"({"workspace_deleted":{"name":"Acme","deleted_at":"2026-01-01"}})");
    EXPECT_EQ(call(app, "workspace_deleted_status", "{}"),
              ok(R"({"name":"Acme","deleted_at":"2026-01-01","deleted_by_name":null,"by_me":false,)"
                 R"("via":"","restorable_until":null,"purged":false})"));
    // The account belongs to no other organisation: null, and the session keeps its own.
    cloud->fake.on("GET", "/me/organizations",
                   fakes::Answer::json(200, R"([{"id":"org_a","name":"A"}])"));
    EXPECT_EQ(call(app, "org_move_off_deleted", "{}"), ok("null"));
    cloud->fake.on("GET", "/me/organizations",
                   fakes::Answer::json(500, R"({"message":"organisations unavailable"})"));
    EXPECT_EQ(call(app, "org_move_off_deleted", "{}"), err("organisations unavailable"));
}

TEST_F(AccountCommands, DriveAndNoticeCommandsReadTheirArguments) {
    EXPECT_FALSE(call(app, "drive_free", "{}").ok);
    EXPECT_FALSE(call(app, "drive_free", R"({"items":[{"project_id":"nope","sha256":"s"}]})").ok);
    EXPECT_EQ(cloud->fake.count("POST", "/billing/drive/free"), 0u);
    cloud->fake.on("POST", "/billing/drive/free",
                   fakes::Answer::json(200, R"({"freed":0,"freed_bytes":0,"skipped":0})"));
    EXPECT_EQ(call(app, "drive_free", R"({"items":[]})"),
              ok(R"({"freed":0,"freed_bytes":0,"skipped":0})"));
    session::session_store(std::nullopt)->clear();
    EXPECT_EQ(call(app, "drive_breakdown", "{}"), err("auth: no session"));

    EXPECT_EQ(call(app, "notices_pending", "{}"), ok("[]"));
    EXPECT_FALSE(call(app, "notice_shown", R"({"id":"not-a-uuid"})").ok);
    EXPECT_EQ(call(app, "notice_shown", R"({"id":"11111111-2222-4333-8444-555555555555"})"),
              ok("null"));
    EXPECT_EQ(pool().query_one("select count(*) as n from server_notice_receipts").int64("n"), 1);
}
