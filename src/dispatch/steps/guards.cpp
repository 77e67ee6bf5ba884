// The thread, e-mail and outbox guards.
#include "dispatch/steps/guards.hpp"

#include "account/account.hpp"
#include "agent/threads.hpp"
#include "core/error.hpp"
#include "google/accounts.hpp"

namespace halvo::dispatch {

void ensure_thread_visible(const db::Pool& pool, const std::string& thread_id) {
    if (!agent::thread_visible_to_user(pool, thread_id))
        throw Error("This conversation isn't available.");
}

void email_available() {
    if (!account::email_enabled()) throw Error("Email is not available.");
}

void ensure_outbox_account(const db::Pool& pool, const Uuid& outbox_id) {
    auto row = pool.query_opt("select account_email from email_outbox where id = $1", {outbox_id});
    if (!row) throw Error("This message isn't queued anymore.");
    google::require_gmail_account(pool, row->text("account_email"));
}

}  // namespace halvo::dispatch
