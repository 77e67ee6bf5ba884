// The mail guards that command bodies run before their own work: each lets the command go on or
// ends it with one sentence for the user.
#pragma once

#include <string>

#include "cloud/session.hpp"
#include "core/ids.hpp"
#include "db/pool.hpp"

namespace halvo::email {

// `email_available`: "Email is not available." unless the account's e-mail switch is on (a failed
// account fetch counts as off).
void email_available(cloud::SessionAccess& access);

// `ensure_outbox_account`: the queued mail's account must be linked here for the signed-in person:
// "This message isn't queued anymore." when the outbox row is gone (the account is not asked
// about), else the linked-account gate's refusal; a failed query throws its own error.
void ensure_outbox_account(const db::Pool& pool, const Uuid& outbox_id);

}  // namespace halvo::email
