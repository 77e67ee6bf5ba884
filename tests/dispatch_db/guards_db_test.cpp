// The thread, e-mail and outbox guards of command bodies, against the real server (and the fake
// cloud for the account's e-mail switch).
#include <gtest/gtest.h>

#include "account/account.hpp"
#include "agent/guards.hpp"
#include "dispatch/error_text.hpp"
#include "email/guards.hpp"
#include "fakes/cloud/fake_cloud.hpp"
#include "session/vault.hpp"
#include "thread_rows.hpp"

using namespace halvo;

namespace {

// "" when the guard lets the command go on, else the answer text of its failure.
template <class F>
std::string refusal(F&& guard) {
    try {
        guard();
        return "";
    } catch (const std::exception& e) {
        return dispatch::error_message(e);
    }
}

class Guards : public test::ThreadFixture {
  protected:
    void SetUp() override {
        ThreadFixture::SetUp();
        person_arrived("user_a", "2026-01-01 10:00:00+00");
        person_arrived("user_b", "2026-01-01 12:00:00+00");
    }
    std::string thread_refusal(const std::string& id) {
        return refusal([&] { agent::ensure_thread_visible(state->pool, id); });
    }
    void link_account(const std::string& email, const std::optional<std::string>& owner,
                      bool gmail_enabled = true) {
        auto org = server.pool().query_one(
            "insert into organizations (workos_org_id, name) values ($1, $1) on conflict "
            "(workos_org_id) do update set name = excluded.name returning id",
            {std::string("org_1")});
        server.pool().execute(
            "insert into google_accounts (email, organization_id, owner_workos_user_id, "
            "gmail_enabled, connected_at) values ($1, $2, $3, $4, '2026-01-01 13:00:00+00')",
            {email, org.uuid("id"), owner, gmail_enabled});
    }
    Uuid queue_mail(const std::string& email) {
        return server.pool()
            .query_one(
                "insert into email_outbox (account_email, mime_raw, send_after) values ($1, "
                "'\\x00'::bytea, now()) returning id",
                {email})
            .uuid("id");
    }
    std::string outbox_refusal(const Uuid& id) {
        return refusal([&] { email::ensure_outbox_account(state->pool, id); });
    }
};

}  // namespace

TEST_F(Guards, AThreadThePersonMayNotSeeIsNotAvailable) {
    add_thread({.id = "mine", .owner = "user_a"});
    add_thread({.id = "theirs", .owner = "user_b"});
    signed_in_as("user_a");
    EXPECT_EQ(thread_refusal("mine"), "");
    EXPECT_EQ(thread_refusal("theirs"), "This conversation isn't available.");
    EXPECT_EQ(thread_refusal("01JNOSUCHTHREAD000000000000"), "This conversation isn't available.");
    signed_out();
    EXPECT_EQ(thread_refusal("mine"), "This conversation isn't available.");

    // A check that cannot be made answers with its own failure: the stored session is damaged.
    signed_in_as("user_a");
    session::desktop_credential_vault()->set("workos-session", "{damaged");
    session::clear_session_cache();
    auto text = thread_refusal("mine");
    EXPECT_NE(text, "");
    EXPECT_NE(text, "This conversation isn't available.");
}

TEST_F(Guards, TheOutboxGuardNeedsTheRowAndAnAccountOfTheSignedInPerson) {
    link_account("a@gmail.com", "user_a", false);  // the mirror being off does not matter
    link_account("b@gmail.com", "user_b");
    link_account("old@gmail.com", std::nullopt);  // linked after the second person arrived
    auto mine = queue_mail("a@gmail.com");
    auto theirs = queue_mail("b@gmail.com");
    auto unplaced = queue_mail("old@gmail.com");

    signed_in_as("user_a");
    EXPECT_EQ(outbox_refusal(mine), "");
    EXPECT_EQ(outbox_refusal(theirs), "This account isn't connected here.");
    EXPECT_EQ(outbox_refusal(unplaced), "This account isn't connected here.");
    signed_in_as("user_b");
    EXPECT_EQ(outbox_refusal(theirs), "");
    EXPECT_EQ(outbox_refusal(mine), "This account isn't connected here.");

    // Nobody signed in: the account is not connected for anybody, but a row that is gone is
    // reported as gone before any account is asked about.
    signed_out();
    EXPECT_EQ(outbox_refusal(mine), "This account isn't connected here.");
    server.pool().execute("delete from email_outbox where id = $1", {mine});
    EXPECT_EQ(outbox_refusal(mine), "This message isn't queued anymore.");
    EXPECT_EQ(outbox_refusal(Uuid::v4()), "This message isn't queued anymore.");
}

TEST_F(Guards, EmailIsAvailableOnlyWhileTheAccountSwitchIsOn) {
    fakes::FakeCloud fake;
    env.set("HALVO_UNSAFE_ENV", "1");
    env.set("CLOUD_URL", fake.base_url());
    signed_in_as("user_a");
    auto email_refusal = [this] {
        account::forget_cached_account();
        return refusal([this] { email::email_available(*access); });
    };
    fake.on("GET", "/me", fakes::Answer::json(200, R"({"email_enabled":true})"));
    EXPECT_EQ(email_refusal(), "");
    fake.on("GET", "/me", fakes::Answer::json(200, R"({"email_enabled":false})"));
    EXPECT_EQ(email_refusal(), "Email is not available.");
    env.set("CLOUD_URL", "http://127.0.0.1:" + std::to_string(fakes::FakeCloud::refused_port()));
    EXPECT_EQ(email_refusal(), "Email is not available.");
    account::forget_cached_account();
}
