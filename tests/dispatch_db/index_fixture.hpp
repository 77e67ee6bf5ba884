// A migrated local index on a private server, an application that manages its pool as AppState,
// and a signed-in session of an organisation (in a private credential vault).
#pragma once

#include <gtest/gtest.h>

#include "cloud/session.hpp"
#include "core/text.hpp"
#include "db/app_state.hpp"
#include "db/migrator.hpp"
#include "dispatch/context_helpers.hpp"
#include "invoke_helpers.hpp"
#include "migrations/migration_set.hpp"
#include "schema_support.hpp"
#include "session/store.hpp"
#include "settings/org_policy.hpp"
#include "settings/settings_files.hpp"

namespace halvo::test {

class IndexFixture : public ::testing::Test {
  protected:
    void SetUp() override {
        use_private_credential_vault(env, server.root() / "xdg");
        env.set("KADDIS_SMOKE_BOOT", std::nullopt);
        env.set("HALVO_UNSAFE_ENV", std::nullopt);
        settings::reset_policy_slot();
        settings::reset_settings_holders();
        db::run_migrations(server.pool(), migrations::embedded_migrations());
        state = std::make_shared<db::AppState>(db::AppState{server.pool()});
    }
    void TearDown() override {
        settings::reset_policy_slot();
        settings::reset_settings_holders();
    }
    // An access token whose claims name the organisation.
    static std::string token_for(const std::string& org) {
        return make_jwt(R"({"org_id":")" + org + R"("})");
    }
    void sign_in(const std::string& org) {
        session::session_store(std::nullopt)
            ->save({token_for(org), "refresh", {"user_1", "ana@example.com", "Ana", std::nullopt}});
    }
    // An organisation row and its workspace; the workspace id.
    Uuid add_workspace(const std::string& org, const std::string& root) {
        auto org_id = server.pool().query_one(
            "insert into organizations (workos_org_id, name) values ($1, $1) on conflict "
            "(workos_org_id) "
            "do update set name = excluded.name returning id",
            {org});
        return server.pool()
            .query_one(
                "insert into workspaces (name, root_path, organization_id) values ('W', $1, $2) "
                "returning id",
                {root, org_id.uuid("id")})
            .uuid("id");
    }
    // The application over the given commands (by default none).
    shell::AppHandle app_with_state(
        shell::InvokeHandler handler = dispatch::testing::handler_of()) {
        auto s = state;
        return dispatch::testing::make_app(std::move(handler), {},
                                           dispatch::testing::context_with(s));
    }

    IndexServer server{"halvo-dispatch-db"};
    ScopedEnv env;
    std::shared_ptr<db::AppState> state;
    // What the cloud calls take their token from: the stored session (no refresh).
    std::shared_ptr<cloud::StoredSessionAccess> access =
        std::make_shared<cloud::StoredSessionAccess>();
};

}  // namespace halvo::test
