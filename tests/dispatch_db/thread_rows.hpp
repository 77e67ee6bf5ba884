// Test rows of the local index for agent threads: people who arrived on this computer, threads
// with an owner, a creation time and a binding, and the signed-in person.
#pragma once

#include <optional>
#include <string>

#include "index_fixture.hpp"

namespace halvo::test {

struct ThreadRow {
    std::string id;
    std::string scope = "project";
    std::optional<std::string> owner;
    std::string created_at = "2026-01-01 10:30:00+00";
    // A binding column ("task_run_id", "cloud_turn_id") set to a value, when not empty.
    std::string bound_by;
    std::optional<Uuid> channel_id;
};

class ThreadFixture : public IndexFixture {
  protected:
    void person_arrived(const std::string& workos_user_id, const std::string& at) {
        server.pool().execute(
            "insert into users (name, email, workos_user_id, created_at) values ($1, $2, $1, "
            "$3::timestamptz)",
            {workos_user_id, workos_user_id + "@example.com", at});
    }
    void add_thread(const ThreadRow& t) {
        server.pool().execute(
            "insert into agent_threads (id, project_id, workspace_id, scope, owner_workos_user_id, "
            "created_at, channel_id) values ($1, $2, $3, $4, $5, $6::timestamptz, $7)",
            {t.id, Uuid::v4(), Uuid::v4(), t.scope, t.owner, t.created_at, t.channel_id});
        if (!t.bound_by.empty())
            server.pool().execute(
                "update agent_threads set " + t.bound_by + " = 'bound' where id = $1", {t.id});
    }
    void signed_in_as(const std::string& workos_user_id) {
        session::session_store(std::nullopt)
            ->save({token_for("org_1"),
                    "refresh",
                    {workos_user_id, workos_user_id + "@example.com", "P", std::nullopt}});
    }
    void signed_out() { session::session_store(std::nullopt)->clear(); }
    // A home project with its local channel; the channel id.
    Uuid add_channel() {
        auto ws =
            add_workspace("org_1", (server.root() / ("ws-" + Uuid::v4().hyphenated())).string());
        auto home =
            server.pool()
                .query_one(
                    "insert into home_projects (workspace_id, name, project_uid) values ($1, 'H', "
                    "'uid-' || gen_random_uuid()) "
                    "returning id",
                    {ws})
                .uuid("id");
        return server.pool()
            .query_one("insert into channels (home_project_id) values ($1) returning id", {home})
            .uuid("id");
    }
};

}  // namespace halvo::test
