// Who is signed in (the user id of the session stored for the active organisation), which local
// `users` row is that person, and the organisation's person caches that hold one person's view.
#pragma once

#include <optional>
#include <string>

#include "core/ids.hpp"
#include "core/record.hpp"
#include "db/pool.hpp"

namespace halvo::identity {

// The signed-in person's id at the identity service; nothing when no session is stored for the
// active organisation. No network, no refresh. Throws the store's error.
std::optional<std::string> load_current_session();

struct LocalUser {
    Uuid id;
    std::optional<std::string> workos_user_id;
    std::optional<std::string> name;
    std::optional<std::string> email;
};
HALVO_RECORD(LocalUser, HALVO_F("id", id), HALVO_F("workos_user_id", workos_user_id),
             HALVO_F("name", name), HALVO_F("email", email))

// The signed-in person's row, else the oldest row; nothing for an empty table.
std::optional<LocalUser> local_identity(const db::Pool& pool);
// The row of that e-mail address (exact match), else a new row with the name.
LocalUser get_or_create_identity(const db::Pool& pool, const std::string& name,
                                 const std::string& email);

// `upsert_signed_in_user`: the signed-in person's row, keyed by e-mail: a new e-mail inserts one (its
// `created_at`, the person's arrival here, is now); a known one gets the WorkOS id and name.
LocalUser upsert_signed_in_user(const db::Pool& pool, const std::string& workos_user_id,
                                const std::string& name, const std::string& email);

// True when `users` holds a row for this person and none for anybody else.
bool is_sole_identity(const db::Pool& pool, const std::string& workos_user_id);
// Makes the organisation's chat caches this person's: when somebody else's view (or an unknown
// one, with other people on this computer) is cached, clears it in one transaction and records the
// person. Throws the database error (the transaction is rolled back).
// (also spelled `switch_person_caches`)
void person_caches_switch(const db::Pool& pool, const std::string& org_id,
                          const std::string& workos_user_id);

}  // namespace halvo::identity
