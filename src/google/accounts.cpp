// The linked-account gate.
#include "google/accounts.hpp"

#include "core/error.hpp"
#include "identity/identity.hpp"
#include "spaces/person_owner.hpp"

namespace halvo::google {

void require_gmail_account(const db::Pool& pool, const std::string& account_email) {
    static const char* const kNotConnected = "This account isn't connected here.";
    auto person = identity::load_current_session();
    if (!person) throw Error(kNotConnected);
    static const std::string statement =
        "select exists(select 1 from google_accounts where email = $1 and " +
        spaces::owned_sql_at("google_accounts", "$2", "connected_at") + ") as connected";
    if (!pool.query_one(statement, {account_email, *person}).boolean("connected"))
        throw Error(kNotConnected);
}

}  // namespace halvo::google
