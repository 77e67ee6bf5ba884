// Agent threads seen by a person: the SQL texts that tell bound from unbound threads and that
// restrict a query to the signed-in person's threads, and the visibility check by thread id.
#pragma once

#include <string>
#include <string_view>

#include "db/pool.hpp"

namespace halvo::agent {

// `thread_unbound_sql`: true when none of the four binding columns (channel, root message, cloud
// turn, task run) is set; each column is prefixed with "<qualifier>." unless the qualifier is
// empty.
std::string thread_unbound_sql(std::string_view qualifier);

// `thread_owner_sql`: the visibility predicate. A bound "project" thread is everyone's on this
// computer; every other thread is visible under the person ownership rule, the person's WorkOS
// user id bound to `person_param`. The qualifier must not be empty.
std::string thread_owner_sql(std::string_view qualifier, std::string_view person_param);

// `thread_visible_to_user`: whether the signed-in person may see the thread. False when nobody is
// signed in (no query runs) and for an id no row has; throws the session store's or the
// database's error.
bool thread_visible_to_user(const db::Pool& pool, const std::string& thread_id);

}  // namespace halvo::agent
