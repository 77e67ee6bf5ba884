// A fresh migrated local index per test, a private data folder with a private credential vault
// for signing people in, and small row builders for workspaces, Spaces, users and home projects.
#pragma once

#include <gtest/gtest.h>

#include "cloud/session.hpp"
#include "core/text.hpp"
#include "session/store.hpp"
#include "spaces/storage.hpp"
#include "support/local_index_fixture.hpp"
#include "support/test_support.hpp"

namespace halvo::test {

class SpacesFixture : public LocalIndexFixture {
  protected:
    void SetUp() override {
        LocalIndexFixture::SetUp();
        use_private_credential_vault(env, dir / "xdg");
        env.set("KADDIS_SMOKE_BOOT", std::nullopt);
        env.set("HALVO_UNSAFE_ENV", std::nullopt);
    }
    // An access token whose claims name the organisation (none: no organisation claim).
    static std::string token_for(const std::optional<std::string>& org) {
        return make_jwt(org ? R"({"org_id":")" + *org + R"("})" : "{}");
    }
    void sign_in(const std::string& user, const std::optional<std::string>& org = "org_1") {
        session::session_store(std::nullopt)
            ->save({token_for(org), "refresh", {user, user + "@example.com", "A", std::nullopt}});
    }
    void add_user(const std::string& workos_id, const std::string& created = "2026-01-01") {
        pool().execute(
            "insert into users (name, email, workos_user_id, created_at) values ($1, $1, $1, "
            "$2::timestamptz)",
            {workos_id, created});
    }
    // A workspace of the organisation (none: without one) rooted in the given folder.
    Uuid add_workspace(const std::filesystem::path& root,
                       const std::optional<std::string>& org = "org_1",
                       const std::string& created = "2026-01-01") {
        std::optional<Uuid> org_row;
        if (org)
            org_row = pool()
                          .query_one(
                              "insert into organizations (workos_org_id, name) values ($1, $1) on "
                              "conflict (workos_org_id) do update set name = excluded.name "
                              "returning id",
                              {*org})
                          .uuid("id");
        return pool()
            .query_one(
                "insert into workspaces (name, root_path, organization_id, created_at) values "
                "('W', $1, $2, $3::timestamptz) returning id",
                {root.string(), org_row, created})
            .uuid("id");
    }
    struct SpaceRow {
        std::string slug;
        std::optional<std::string> kind;
        std::optional<std::string> owner;
        std::optional<std::string> root_path;
        std::string created = "2026-01-01";
    };
    Uuid add_space(const Uuid& workspace, const SpaceRow& s) {
        return pool()
            .query_one(
                "insert into projects (workspace_id, name, slug, space_kind, owner_workos_user_id, "
                "root_path, mode, created_at) values ($1, $2, $2, $3, $4, $5, case when $5::text "
                "is null then 'managed' else 'referenced' end, $6::timestamptz) returning id",
                {workspace, s.slug, s.kind, s.owner, s.root_path, s.created})
            .uuid("id");
    }
    Uuid add_home_project(const Uuid& workspace, const std::string& name,
                          const std::optional<Uuid>& channel = std::nullopt) {
        return pool()
            .query_one(
                "insert into home_projects (workspace_id, name, project_uid, channel_id) values "
                "($1, $2, $3, $4) returning id",
                {workspace, name, Uuid::v4().hyphenated(), channel})
            .uuid("id");
    }
    void cache_channel(const Uuid& channel, const std::optional<std::string>& space_project_id) {
        pool().execute(
            "insert into channel_cache (id, org_id, space_project_id) values ($1, 'org_1', $2)",
            {channel, space_project_id});
    }

    TempDir dir{"halvo-spaces"};
    ScopedEnv env;
    // What the cloud calls take their token from: the stored session (no refresh).
    std::shared_ptr<cloud::StoredSessionAccess> access =
        std::make_shared<cloud::StoredSessionAccess>();
};

// The display text of what fn throws (empty when it throws nothing).
template <class F>
std::string thrown_text(F&& fn) {
    try {
        fn();
    } catch (const std::exception& e) {
        return display_chain(e);
    }
    return "";
}

}  // namespace halvo::test
