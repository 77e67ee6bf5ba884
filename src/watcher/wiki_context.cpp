// The workspace context steps: the organisation's workspace, the Personal Space registration with
// the cloud's adoption, and the "general" seed. Warnings are single lines on standard error.
#include "watcher/wiki_context.hpp"

#include <iostream>

#include "cloud/call.hpp"
#include "cloud/session.hpp"
#include "core/best_effort.hpp"
#include "core/error.hpp"
#include "core/record.hpp"
#include "core/text.hpp"
#include "dispatch/error_text.hpp"
#include "identity/identity.hpp"
#include "paths/paths.hpp"
#include "spaces/bring_up.hpp"
#include "spaces/personal.hpp"
#include "spaces/placement.hpp"

namespace halvo::watcher {

namespace {

struct WikiContextRecord {
    std::string workspace_id;
    std::string project_id;
    std::string project_name;
};
HALVO_RECORD(WikiContextRecord, HALVO_F("workspace_id", workspace_id),
             HALVO_F("project_id", project_id), HALVO_F("project_name", project_name))

struct AdoptBody {
    std::string projectId;
    std::string name;
};
HALVO_RECORD(AdoptBody, HALVO_F("projectId", projectId), HALVO_F("name", name))

records::Space adopt_through_cloud(cloud::SessionAccess& access, const std::string& project_id,
                                   const std::string& name) {
    return cloud::cloud_call<records::Space>(access, "POST", "/spaces/personal/adopt",
                                             AdoptBody{project_id, name});
}

// `adopt_personal_space`: a replacement row or none; problems are warnings.
std::optional<spaces::Project> adopt_personal_space(cloud::SessionAccess& access,
                                                    const db::Pool& pool,
                                                    const spaces::Project& row,
                                                    const WatcherServices& services) {
    std::optional<std::string> person;
    try {
        person = identity::load_current_session();
    } catch (const std::exception&) {
        return std::nullopt;
    }
    if (!person) return std::nullopt;
    const std::string id_text = row.id.hyphenated();
    std::string answered;
    try {
        auto space = services.adopt_personal_space_cloud
                         ? services.adopt_personal_space_cloud(id_text, "Personal")
                         : adopt_through_cloud(access, id_text, "Personal");
        answered = space.project_id;
    } catch (const std::exception& e) {
        std::cerr << "warning: adopt Personal space failed: " << dispatch::error_message(e)
                  << std::endl;
        return std::nullopt;
    }
    if (answered == id_text) {
        try {
            spaces::set_project_space_kind(pool, row.id, "personal", std::nullopt);
        } catch (const std::exception&) {
            log_best_effort_failure("halvo_lib::personal",
                                    "marking the adopted Space as the Personal");
        }
        if (services.sync) services.sync->request_sync(row.id, "space-registered");
        try {
            spaces::set_project_owner(pool, *person, row.id);
        } catch (const std::exception&) {
            log_best_effort_failure("halvo_lib::personal", "recording the Personal's owner");
        }
        return std::nullopt;
    }
    auto cloud_id = Uuid::parse(answered);
    if (!cloud_id) {
        std::cerr << "warning: adopt Personal returned a non-uuid project id "
                  << text::debug_quoted(answered) << std::endl;
        return std::nullopt;
    }
    std::optional<spaces::Project> converged;
    try {
        if (services.converge_personal_space)
            converged = services.converge_personal_space(pool, row, *cloud_id);
    } catch (const std::exception& e) {
        std::cerr << "warning: Personal converge failed: " << display_chain(e) << std::endl;
        return std::nullopt;
    }
    if (!converged)
        std::cerr << "warning: local wiki " << id_text << " is not the user's Personal " << answered
                  << " \u2014 converge deferred to the next boot" << std::endl;
    return converged;
}

}  // namespace

spaces::Workspace ensure_org_workspace(const db::Pool& pool, const Uuid& organization_id) {
    if (auto oldest = spaces::oldest_workspace_of_org(pool, organization_id)) return *oldest;
    const auto root = paths::default_vault_root() / organization_id.hyphenated();
    return spaces::workspace_from_row(pool.query_one(
        "insert into workspaces (organization_id, name, root_path) values ($1, $2, $3) on "
        "conflict (root_path) do update set root_path = excluded.root_path returning id, "
        "organization_id, name, root_path",
        {organization_id, "Workspace", text::utf8_lossy(root.string())}));
}

spaces::Project ensure_registered_personal(cloud::SessionAccess& access, const db::Pool& pool,
                                           const Uuid& workspace_id,
                                           const WatcherServices& services) {
    auto guard = spaces::personal_lock();
    // `bring_personal_space_locked` is this system's `ensure_personal_project`.
    auto row = spaces::bring_personal_space_locked(access, pool, workspace_id);
    if (!row) throw Error("sign in to open your Personal space");
    if (row->space_kind && *row->space_kind == "personal") return *row;
    if (auto replacement = adopt_personal_space(access, pool, *row, services)) return *replacement;
    return *row;
}

void seed_general_home_project(cloud::SessionAccess& access, const db::Pool& pool,
                               const Uuid& workspace_id) {
    db::Result homes;
    try {
        homes = pool.query("select id from home_projects where workspace_id = $1 limit 1",
                           {workspace_id});
    } catch (const std::exception& e) {
        std::cerr << "warning: list home projects for #general seed failed: "
                  << dispatch::error_message(e) << std::endl;
        return;
    }
    if (homes.size() > 0) return;
    std::string org;
    try {
        org = cloud::current_org_id(access).value_or("");
    } catch (const std::exception&) {
        log_best_effort_failure("halvo_lib::home",
                                "reading the session's organisation for the #general seed");
    }
    try {
        auto n = pool.query_one(
                         "select count(*) as n from channel_cache where project_uid = "
                         "'org-general' and org_id = $1",
                         {org})
                     .int64("n");
        if (n > 0) return;
    } catch (const std::exception&) {
        // Unknown: the seed goes ahead; the unique index keeps it to one row.
    }
    try {
        pool.execute(
            "insert into home_projects (workspace_id, name, project_uid) values ($1, 'general', "
            "$2) on conflict (workspace_id) where name = 'general' do nothing",
            {workspace_id, Ulid::generate().str()});
    } catch (const std::exception& e) {
        std::cerr << "warning: seed #general home project failed: " << dispatch::error_message(e)
                  << std::endl;
    }
}

WikiContext ensure_context(cloud::SessionAccess& access, const db::Pool& pool,
                           const Uuid& organization_id, const WatcherServices& services) {
    auto workspace = ensure_org_workspace(pool, organization_id);
    auto personal = ensure_registered_personal(access, pool, workspace.id, services);
    seed_general_home_project(access, pool, workspace.id);
    return WikiContext{workspace.id, personal.id, personal.name};
}

std::string write_wiki_context(const WikiContext& context) {
    return rec::write(WikiContextRecord{context.workspace_id.hyphenated(),
                                        context.project_id.hyphenated(), context.project_name});
}

}  // namespace halvo::watcher
