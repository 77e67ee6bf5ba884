// The e-mail and outbox guards.
#include "email/guards.hpp"

#include "account/account.hpp"
#include "core/error.hpp"
#include "google/accounts.hpp"

namespace halvo::email {

void email_available(cloud::SessionAccess& access) {
    if (!account::email_enabled(access)) throw Error("Email is not available.");
}

void ensure_outbox_account(const db::Pool& pool, const Uuid& outbox_id) {
    auto row = pool.query_opt("select account_email from email_outbox where id = $1", {outbox_id});
    if (!row) throw Error("This message isn't queued anymore.");
    google::require_gmail_account(pool, row->text("account_email"));
}

}  // namespace halvo::email
