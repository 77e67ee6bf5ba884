// The SQL texts of person ownership and thread visibility, as other statements embed them.
#include <gtest/gtest.h>

#include <stdexcept>

#include "agent/threads.hpp"
#include "spaces/person_owner.hpp"

using namespace halvo;

namespace {

std::size_t count_of(const std::string& text, const std::string& part) {
    std::size_t n = 0;
    for (auto at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
}

}  // namespace

TEST(PersonOwner, ThePredicateNamesTheQualifierAndThePlaceholderWhereTheRuleNeedsThem) {
    auto p = spaces::owned_sql("t", "$2");
    EXPECT_EQ(p,
              "(t.owner_workos_user_id = $2 or (t.owner_workos_user_id is null and exists(select 1 "
              "from users where workos_user_id = $2) and not exists(select 1 from users u where "
              "u.workos_user_id <> $2 and u.created_at <= greatest(t.created_at, (select "
              "min(f.created_at) from users f where f.workos_user_id is not null)))))");
    EXPECT_EQ(count_of(p, "t.owner_workos_user_id"), 2u);
    EXPECT_EQ(count_of(p, "t.created_at"), 1u);
    EXPECT_EQ(count_of(p, "$2"), 3u);

    auto at = spaces::owned_sql_at("a", "$3", "connected_at");
    EXPECT_EQ(count_of(at, "a.connected_at"), 1u);
    EXPECT_EQ(count_of(at, "$3"), 3u);
    EXPECT_EQ(count_of(at, "created_at"), 2u);  // only the arrivals in `users`
}

TEST(PersonOwner, AnEmptyQualifierIsAProgrammingError) {
    try {
        spaces::owned_sql("", "$1");
        ADD_FAILURE() << "no failure";
    } catch (const std::logic_error& e) {
        EXPECT_STREQ(e.what(), "owned_sql needs a qualifier");
    }
}

TEST(ThreadPredicates, UnboundTermsTakeTheQualifierWhenThereIsOne) {
    EXPECT_EQ(agent::thread_unbound_sql(""),
              "channel_id is null and root_message_id is null and cloud_turn_id is null and "
              "task_run_id is null");
    EXPECT_EQ(agent::thread_unbound_sql("t"),
              "t.channel_id is null and t.root_message_id is null and t.cloud_turn_id is null and "
              "t.task_run_id is null");
}

TEST(ThreadPredicates, TheOwnerPredicateLetsBoundProjectThreadsThroughAndOwnsTheRest) {
    EXPECT_EQ(
        "select exists(select 1 from agent_threads where id = $1 and " +
            agent::thread_owner_sql("agent_threads", "$2") + ")",
        "select exists(select 1 from agent_threads where id = $1 and (not "
        "(agent_threads.scope in ('cohalvo', 'meeting') or (agent_threads.channel_id is null and "
        "agent_threads.root_message_id is null and agent_threads.cloud_turn_id is null and "
        "agent_threads.task_run_id is null)) or (agent_threads.owner_workos_user_id = $2 or "
        "(agent_threads.owner_workos_user_id is null and exists(select 1 from users where "
        "workos_user_id = $2) and not exists(select 1 from users u where u.workos_user_id <> $2 "
        "and u.created_at <= greatest(agent_threads.created_at, (select min(f.created_at) from "
        "users f where f.workos_user_id is not null)))))))");
    EXPECT_THROW(agent::thread_owner_sql("", "$2"), std::logic_error);
}
