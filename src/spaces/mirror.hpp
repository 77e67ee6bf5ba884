// The signed-in person mirrored into the local tables: their `users` row, their organisation's row,
// and the organisation's chat caches made theirs.
#pragma once

#include <optional>

#include "cloud/session.hpp"
#include "db/pool.hpp"
#include "identity/identity.hpp"

namespace halvo::spaces {

// `mirror_signed_in_person`: none when nobody is signed in. Fails with the session store's or the
// `users` upsert's error; the organisation mirror and the cache switch after it only warn.
std::optional<identity::LocalUser> mirror_signed_in_person(cloud::SessionAccess& access,
                                                           const db::Pool& pool);

}  // namespace halvo::spaces
