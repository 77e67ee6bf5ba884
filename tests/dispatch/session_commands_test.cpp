// The session commands against the real session stores (a private credential vault) and the
// context's session access.
#include <gtest/gtest.h>

#include "auth/commands.hpp"
#include "cloud/session.hpp"
#include "context/app_context.hpp"
#include "invoke_helpers.hpp"
#include "session/store.hpp"
#include "support/test_support.hpp"

using namespace halvo;
using namespace halvo::dispatch::testing;

namespace {

// Stands in for the sign-in module's session refresh.
struct ScriptedAccess : cloud::SessionAccess {
    std::optional<cloud::SessionView> load(const std::optional<std::string>&) override {
        return std::nullopt;
    }
    std::string refresh(const std::string& client_id, const std::optional<std::string>&) override {
        ++refreshes;
        last_client_id = client_id;
        if (fail) throw Error("session expired; sign in again");
        return "fresh-token";
    }
    int refreshes = 0;
    bool fail = false;
    std::string last_client_id;
};

class SessionCommands : public ::testing::Test {
  protected:
    void SetUp() override {
        test::use_private_credential_vault(env, dir.path());
        env.set("KADDIS_SMOKE_BOOT", std::nullopt);
        env.set("HALVO_UNSAFE_ENV", std::nullopt);
        auto ctx = std::make_shared<context::AppContext>();
        ctx->cloud_session.set(access);
        app = make_app(dispatch::testing::handler_of(&auth::register_commands), {}, ctx);
    }
    test::TempDir dir;
    test::ScopedEnv env;
    std::shared_ptr<ScriptedAccess> access = std::make_shared<ScriptedAccess>();
    shell::AppHandle app;
};

}  // namespace

TEST_F(SessionCommands, SignedOut) {
    EXPECT_EQ(call(app, "current_session", ""), ok("null"));
    EXPECT_EQ(call(app, "circle_ws_token", R"({"refresh":false})"), err("auth: no session"));
    EXPECT_EQ(call(app, "circle_ws_token", "{}"),
              err("command circle_ws_token missing required key refresh"));
    EXPECT_EQ(call(app, "circle_ws_token", R"({"refresh":"no"})"),
              err("invalid args `refresh` for command `circle_ws_token`: invalid type: string "
                  "\"no\", expected a "
                  "boolean"));
    EXPECT_EQ(access->refreshes, 0);
}

TEST_F(SessionCommands, SignedInUserAndTokens) {
    session::session_store(std::nullopt)
        ->save({"stored-token",
                "refresh-token",
                {"user_1", "ana@example.com", std::nullopt, std::nullopt}});
    EXPECT_EQ(
        call(app, "current_session", "{}"),
        ok(R"({"id":"user_1","email":"ana@example.com","first_name":null,"last_name":null})"));
    // The stored token is answered as it is, expired or not, without the identity service.
    EXPECT_EQ(call(app, "circle_ws_token", R"({"refresh":false})"), ok(R"("stored-token")"));
    EXPECT_EQ(access->refreshes, 0);
    EXPECT_EQ(call(app, "circle_ws_token", R"({"refresh":true})"), ok(R"("fresh-token")"));
    EXPECT_EQ(access->refreshes, 1);
    access->fail = true;
    EXPECT_EQ(call(app, "circle_ws_token", R"({"refresh":true})"),
              err("auth: session expired; sign in again"));
}
