// The current person, the local identity rows and the person caches on a migrated local index.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "core/text.hpp"
#include "db/app_state.hpp"
#include "db/migrator.hpp"
#include "dispatch/context_helpers.hpp"
#include "identity/commands.hpp"
#include "identity/identity.hpp"
#include "invoke_helpers.hpp"
#include "migrations/migration_set.hpp"
#include "paths/paths.hpp"
#include "schema_support.hpp"
#include "session/store.hpp"

using namespace halvo;
using namespace halvo::dispatch::testing;

namespace {

class Identity : public ::testing::Test {
  protected:
    void SetUp() override {
        test::use_private_credential_vault(env, server.root() / "xdg");
        env.set("KADDIS_SMOKE_BOOT", std::nullopt);
        env.set("HALVO_UNSAFE_ENV", std::nullopt);
        db::run_migrations(server.pool(), migrations::embedded_migrations());
        auto s = std::make_shared<db::AppState>(db::AppState{server.pool()});
        app = make_app(dispatch::testing::handler_of(&identity::register_commands), {},
                       dispatch::testing::context_with(s));
    }
    void sign_in(const std::string& user, std::optional<std::string> org = {}) {
        session::session_store(org)->save({"a.b.c", "r", {user, user + "@example.com", {}, {}}});
    }
    void pin(const std::string& org) {
        auto p = paths::active_org_path();
        std::filesystem::create_directories(p.parent_path());
        test::write_text(p, org);
    }
    void add_user(const std::string& email, std::optional<std::string> workos_id,
                  const std::string& created) {
        server.pool().execute(
            "insert into users (name, email, workos_user_id, created_at) values ($1, $1, $2, "
            "$3::timestamptz)",
            {email, workos_id, created});
    }
    std::optional<std::string> identity_email() {
        auto u = identity::local_identity(server.pool());
        return u ? u->email : std::nullopt;
    }
    const db::Pool& pool() { return server.pool(); }
    std::int64_t count(const std::string& sql) {
        return pool().query_one("select count(*)::bigint as n from " + sql).int64("n");
    }

    test::IndexServer server{"halvo-identity"};
    test::ScopedEnv env;
    shell::AppHandle app;
};

}  // namespace

TEST_F(Identity, TheCurrentPersonAndTheirLocalRow) {
    EXPECT_EQ(identity::load_current_session(), std::nullopt);
    EXPECT_EQ(identity::local_identity(pool()), std::nullopt);
    EXPECT_EQ(call(app, "current_identity", "{}").body, "null");

    add_user("old@example.com", std::nullopt, "2020-01-01T00:00:00Z");
    add_user("ada@example.com", "user_ada", "2021-01-01T00:00:00Z");
    EXPECT_EQ(identity_email(), "old@example.com");  // signed out: the oldest row
    sign_in("user_ada");
    EXPECT_EQ(identity::load_current_session(), "user_ada");
    EXPECT_EQ(identity_email(), "ada@example.com");
    auto answer = call(app, "current_identity", "{}");
    ASSERT_TRUE(answer.ok) << answer.body;
    auto v = nlohmann::json::parse(answer.body);
    EXPECT_EQ(v["workos_user_id"], "user_ada");
    EXPECT_EQ(v["email"], "ada@example.com");
    EXPECT_TRUE(v["id"].is_string());

    sign_in("user_bob");  // no row of theirs: the oldest row again
    EXPECT_EQ(identity_email(), "old@example.com");
    pin("org_A");  // a pinned organisation without a session of its own: nobody
    EXPECT_EQ(identity::load_current_session(), std::nullopt);
    sign_in("user_ada", "org_A");
    EXPECT_EQ(identity::load_current_session(), "user_ada");
}

TEST_F(Identity, GetOrCreateMatchesTheAddressExactly) {
    auto first = call(app, "get_or_create_identity", R"({"name":"Ada","email":"ada@example.com"})");
    ASSERT_TRUE(first.ok) << first.body;
    auto again =
        call(app, "get_or_create_identity", R"({"name":"Other","email":"ada@example.com"})");
    EXPECT_EQ(again.body, first.body);
    EXPECT_EQ(nlohmann::json::parse(again.body)["name"], "Ada");
    EXPECT_TRUE(nlohmann::json::parse(again.body)["workos_user_id"].is_null());
    call(app, "get_or_create_identity", R"({"name":"Ada","email":"Ada@example.com"})");
    call(app, "get_or_create_identity", R"({"name":"Ada","email":" ada@example.com"})");
    EXPECT_EQ(count("users"), 3);
    EXPECT_FALSE(call(app, "get_or_create_identity", R"({"name":"Ada"})").ok);
}

TEST_F(Identity, PersonCachesFollowThePerson) {
    auto seed_caches = [&] {
        pool().execute("delete from channel_cache");
        pool().execute(
            "insert into channel_cache (id, org_id, visibility, last_read_seq, unread, mentions) "
            "values (gen_random_uuid(), 'org_A', 'private', 5, 2, 1), (gen_random_uuid(), 'org_A', "
            "'public', 5, 2, 1), (gen_random_uuid(), 'org_B', 'private', 5, 2, 1)");
        pool().execute(
            "insert into user_prefs_cache (org_id, dnd) values ('org_A', true) on conflict do "
            "nothing");
    };
    auto row = [&]() -> std::optional<std::string> {
        auto r =
            pool().query_opt("select workos_user_id from person_caches where org_id = 'org_A'");
        return r ? std::optional(r->text("workos_user_id")) : std::nullopt;
    };
    // First sign-in on a computer that knows nobody: cleared, then recorded.
    seed_caches();
    identity::person_caches_switch(pool(), "org_A", "user_ada");
    EXPECT_EQ(row(), "user_ada");
    EXPECT_EQ(count("channel_cache where org_id = 'org_A'"), 1);
    EXPECT_EQ(count("channel_cache where org_id = 'org_A' and unread = 0 and last_read_seq = 0"),
              1);
    EXPECT_EQ(count("channel_cache where org_id = 'org_B'"), 1);
    EXPECT_EQ(count("user_prefs_cache"), 0);

    // The same person again: nothing is touched.
    seed_caches();
    auto stamp = pool().query_one("select updated_at::text as t from person_caches").text("t");
    identity::person_caches_switch(pool(), "org_A", "user_ada");
    EXPECT_EQ(count("channel_cache where org_id = 'org_A'"), 2);
    EXPECT_EQ(pool().query_one("select updated_at::text as t from person_caches").text("t"), stamp);

    // Somebody else: cleared and recorded.
    identity::person_caches_switch(pool(), "org_A", "user_bob");
    EXPECT_EQ(row(), "user_bob");
    EXPECT_EQ(count("channel_cache where org_id = 'org_A'"), 1);

    // No row, and this person is the only one on this computer: only the row is written.
    pool().execute("delete from person_caches");
    add_user("ada@example.com", "user_ada", "2021-01-01T00:00:00Z");
    seed_caches();
    identity::person_caches_switch(pool(), "org_A", "user_ada");
    EXPECT_EQ(row(), "user_ada");
    EXPECT_EQ(count("channel_cache where org_id = 'org_A'"), 2);
}
