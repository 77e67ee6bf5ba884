// Sign-out and the next person's sign-in: stores cleared, Personals parked, windows closed, the
// sign-out page opened, and nothing of the first person left visible to the second.
#include "auth/authorize.hpp"
#include "context/app_context.hpp"
#include "fakes/cloud/fake_cloud.hpp"
#include "identity/identity.hpp"
#include "session/store.hpp"
#include "shell/backend.hpp"
#include "signout/signout.hpp"
#include "spaces/bring_up.hpp"
#include "spaces/mirror.hpp"
#include "spaces/personal.hpp"
#include "spaces_fixture.hpp"

using namespace halvo;
using namespace halvo::spaces;

namespace {

class SignOut : public test::SpacesFixture {
  protected:
    void SetUp() override {
        SpacesFixture::SetUp();
        env.set("HALVO_UNSAFE_ENV", "1");
        env.set("CLOUD_URL", fake.base_url());
        fake.on("GET", "/spaces", fakes::Answer::json(200, "[]"));
        fake.on("GET", "/me/organization", fakes::Answer::json(200, R"({"name":"Acme"})"));
        root = dir / "root";
        ws = add_workspace(root);
        shell::Builder b;
        for (const char* label :
             {"main", "docs", "doc-1", "record-2", "chat-thread-3", "chat-dm-4"})
            b.window({.label = label});
        auto s = std::make_shared<signout::SignOutServices>();
        s->open_address = [this](const std::string& a) { opened.push_back(a); };
        auto ctx = std::make_shared<context::AppContext>();
        ctx->sign_out.set(s);
        b.context(ctx);
        app = b.build(shell::make_headless_backend());
    }
    void sign_in_with_sid(const std::string& user, const std::optional<std::string>& sid) {
        std::string claims = R"({"org_id":"org_1")";
        if (sid) claims += R"(,"sid":")" + *sid + "\"";
        session::session_store(std::nullopt)
            ->save(
                {test::make_jwt(claims + "}"), "refresh", {user, user + "@example.com", "A", "B"}});
    }
    fakes::FakeCloud fake;
    std::filesystem::path root;
    Uuid ws;
    shell::AppHandle app;
    std::vector<std::string> opened;
};

TEST_F(SignOut, ASecondPersonSeesNothingOfTheFirst) {
    sign_in_with_sid("user_a", "sess_1");
    auto a = mirror_signed_in_person(*access, pool());
    ASSERT_TRUE(a);
    EXPECT_EQ(a->name, "A B");
    EXPECT_EQ(pool()
                  .query_one("select name from organizations where workos_org_id = 'org_1'")
                  .text("name"),
              "Acme");
    auto a_personal = bring_personal_space(*access, pool(), ws);
    ASSERT_TRUE(a_personal);
    pool().execute("insert into dm_channels (org_id, id) values ('org_1', gen_random_uuid())");
    Uuid retired = add_space(ws, {"gone", "personal", "user_x"});
    pool().execute(
        "update projects set access_lost_at = now(), access_lost_reason = 'no-access' where id = "
        "$1",
        {retired});

    signout::logout(app, pool());
    // Window closes run on the main loop: let it run them, then end it.
    app.run_on_main([h = app] { h.request_exit(0); });
    shell::run(app, [](const shell::AppHandle&, const shell::RunEvent&) {});
    EXPECT_EQ(identity::load_current_session(), std::nullopt);
    EXPECT_EQ(app.window_labels(), (std::vector<std::string>{"docs", "main"}));
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_NE(opened[0].find("session_id=sess_1"), std::string::npos) << opened[0];
    EXPECT_NE(opened[0].find("return_to=" + auth::form_urlencode(fake.base_url() + "/signed-out")),
              std::string::npos)
        << opened[0];
    auto reason = [&](const Uuid& id) {
        return pool()
            .query_one("select access_lost_reason from projects where id = $1", {id})
            .opt_text("access_lost_reason");
    };
    EXPECT_EQ(reason(a_personal->id), "other-account");
    EXPECT_EQ(reason(retired), "no-access");

    // Another person of the organisation signs in on this computer.
    sign_in_with_sid("user_b", std::nullopt);
    mirror_signed_in_person(*access, pool());
    EXPECT_EQ(pool().query_one("select count(*)::bigint as n from dm_channels").int64("n"), 0);
    auto b_personal = bring_personal_space(*access, pool(), ws);
    ASSERT_TRUE(b_personal);
    EXPECT_NE(b_personal->id, a_personal->id);
    EXPECT_EQ(reason(a_personal->id), "other-account");
    EXPECT_EQ(find_own_personal(pool(), "user_b", ws)->id, b_personal->id);
    EXPECT_EQ(personal_space_facts(pool(), ws).parked_slugs,
              std::vector<std::string>{a_personal->slug});

    // The second sign-out opens no page: the token carries no session id.
    opened.clear();
    signout::logout(app, pool());
    EXPECT_TRUE(opened.empty());

    // The first person returns: their Personal is back in place.
    sign_in_with_sid("user_a", std::nullopt);
    EXPECT_EQ(bring_personal_space(*access, pool(), ws)->id, a_personal->id);
    EXPECT_EQ(reason(a_personal->id), std::nullopt);
    EXPECT_EQ(reason(b_personal->id), "other-account");
}

TEST(SignOutWindows, PrefixesComparedExactly) {
    for (const char* closes : {"doc-x", "record-1", "chat-thread-a", "chat-dm-b"})
        EXPECT_TRUE(signout::closes_at_sign_out(closes)) << closes;
    for (const char* stays : {"main", "docs", "Doc-1", "chat-", "settings"})
        EXPECT_FALSE(signout::closes_at_sign_out(stays)) << stays;
}

}  // namespace
