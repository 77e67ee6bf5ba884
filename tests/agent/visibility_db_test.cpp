// Which agent threads the signed-in person may see, against the real server.
#include <gtest/gtest.h>

#include "agent/threads.hpp"
#include "session/vault.hpp"
#include "thread_rows.hpp"

using namespace halvo;

namespace {

class Visibility : public test::ThreadFixture {
  protected:
    bool visible(const std::string& id) { return agent::thread_visible_to_user(state->pool, id); }
};

}  // namespace

TEST_F(Visibility, OwnersBindingsAndArrivalTimesDecideWhoSeesAThread) {
    person_arrived("user_a", "2026-01-01 10:00:00+00");
    person_arrived("user_b", "2026-01-01 12:00:00+00");
    struct Case {
        test::ThreadRow row;
        bool for_a, for_b;
    };
    const Case cases[] = {
        {{.id = "own-a", .owner = "user_a"}, true, false},
        {{.id = "own-b", .owner = "user_b"}, false, true},
        {{.id = "own-gone", .owner = "user_gone"}, false, false},
        {{.id = "task-run", .owner = "user_b", .bound_by = "task_run_id"}, true, true},
        {{.id = "cloud-turn", .owner = "user_a", .bound_by = "cloud_turn_id"}, true, true},
        {{.id = "cohalvo-task", .scope = "cohalvo", .owner = "user_b", .bound_by = "task_run_id"},
         false,
         true},
        {{.id = "meeting", .scope = "meeting", .owner = "user_a"}, true, false},
        {{.id = "early", .created_at = "2026-01-01 09:00:00+00"}, true, false},
        {{.id = "before-b", .created_at = "2026-01-01 11:59:59+00"}, true, false},
        {{.id = "at-b", .created_at = "2026-01-01 12:00:00+00"}, false, false},
        {{.id = "after-b", .created_at = "2026-01-01 13:00:00+00"}, false, false},
    };
    for (const auto& c : cases) add_thread(c.row);

    signed_in_as("user_a");
    for (const auto& c : cases) EXPECT_EQ(visible(c.row.id), c.for_a) << c.row.id << " for a";
    EXPECT_FALSE(visible("01JNOSUCHTHREAD000000000000"));

    signed_in_as("user_b");
    for (const auto& c : cases) EXPECT_EQ(visible(c.row.id), c.for_b) << c.row.id << " for b";

    // Somebody without a `users` row sees only their own threads and bound project threads.
    signed_in_as("user_c");
    add_thread({.id = "own-c", .owner = "user_c"});
    EXPECT_TRUE(visible("own-c"));
    EXPECT_TRUE(visible("task-run"));
    EXPECT_FALSE(visible("early"));
    EXPECT_FALSE(visible("own-a"));

    // Nobody signed in: nothing, not even a bound thread.
    signed_out();
    EXPECT_FALSE(visible("task-run"));
    EXPECT_FALSE(visible("own-a"));
}

TEST_F(Visibility, WithOnePersonEverySignedInEveryOwnerlessThreadIsTheirs) {
    // A local identity that never signed in, older than everybody, changes nothing.
    server.pool().execute(
        "insert into users (name, email, created_at) values ('Local', 'local@example.com', "
        "'2020-01-01 00:00:00+00')");
    person_arrived("user_a", "2026-01-01 10:00:00+00");
    add_thread({.id = "long-before", .created_at = "2025-01-01 00:00:00+00"});
    add_thread({.id = "long-after", .created_at = "2027-01-01 00:00:00+00"});
    signed_in_as("user_a");
    EXPECT_TRUE(visible("long-before"));
    EXPECT_TRUE(visible("long-after"));
}

TEST_F(Visibility, AnUnreadableSessionStoreIsAnErrorNotAnAnswer) {
    add_thread({.id = "own-a", .owner = "user_a"});
    signed_in_as("user_a");
    session::desktop_credential_vault()->set("workos-session", "{damaged");
    session::clear_session_cache();
    EXPECT_ANY_THROW(visible("own-a"));
}
