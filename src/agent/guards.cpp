// The thread guard.
#include "agent/guards.hpp"

#include "agent/threads.hpp"
#include "core/error.hpp"

namespace halvo::agent {

void ensure_thread_visible(const db::Pool& pool, const std::string& thread_id) {
    if (!thread_visible_to_user(pool, thread_id)) throw Error("This conversation isn't available.");
}

}  // namespace halvo::agent
