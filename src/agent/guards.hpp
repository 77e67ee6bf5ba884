// The thread guard that command bodies run before their own work: it lets the command go on or
// ends it with one sentence for the user.
#pragma once

#include <string>

#include "db/pool.hpp"

namespace halvo::agent {

// `ensure_thread_visible`: "This conversation isn't available." for a thread the signed-in person
// may not see (another person's, an id no row has, nobody signed in); a failed check throws its
// own error.
void ensure_thread_visible(const db::Pool& pool, const std::string& thread_id);

}  // namespace halvo::agent
