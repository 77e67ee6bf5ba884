// Google accounts linked on this computer, as the signed-in person may use them.
#pragma once

#include <string>

#include "db/pool.hpp"

namespace halvo::google {

// `require_gmail_account` (also `require_gmail_account_bg`): passes when a `google_accounts` row
// of that e-mail belongs to the signed-in person (by the person ownership rule, placed by
// `connected_at`); otherwise throws "This account isn't connected here.", nobody signed in
// included. The session store's and the database's errors pass unchanged. Neither the
// organisation nor `gmail_enabled` is looked at.
void require_gmail_account(const db::Pool& pool, const std::string& account_email);

}  // namespace halvo::google
