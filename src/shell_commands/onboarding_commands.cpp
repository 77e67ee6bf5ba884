// Onboarding status: has the member finished onboarding, does this machine have an engine and a
// default one, and did the member join an organisation that already had people in it.
#include "shell_commands/commands.hpp"

#include <nlohmann/json.hpp>

#include "agent/manager.hpp"
#include "cloud/call.hpp"
#include "context/app_context.hpp"
#include "core/record.hpp"
#include "db/app_state.hpp"
#include "engines/install_status.hpp"
#include "records/org.hpp"

namespace halvo::shell_commands::cmd {

using namespace halvo::dispatch;

namespace {

// `load_agent_defaults`, reduced to what onboarding reads: the default engine, or empty when the
// row is missing or cannot be read.
std::string default_driver(const shell::AppHandle& app) {
    auto* ctx = context::of(app);
    auto state = ctx ? ctx->index.get() : nullptr;
    if (!state) return {};
    try {
        auto row = state->pool.query_opt(
            "select driver, model, mode, effort, allowed_drivers from agent_defaults where "
            "singleton");
        if (!row) return {};
        return row->opt_text("driver").value_or("");
    } catch (const std::exception&) {
        return {};
    }
}

// The organisation has two or more members; a failed fetch counts as no.
bool organisation_has_others(cloud::SessionAccess& access) {
    try {
        auto members =
            cloud::cloud_json_request<nlohmann::json>(access, "GET", "/organizations/members");
        if (members.is_object() && members.contains("members")) members = members["members"];
        return members.is_array() && members.size() >= 2;
    } catch (const std::exception&) {
        return false;
    }
}

}  // namespace

std::string onboarding_status(Call& c) {
    auto manager = c.context().agents.need(c);
    (void)manager;
    auto access = c.context().cloud_session.need(c);
    auto profile = cloud::cloud_json_request<records::Profile>(*access, "GET", "/me/profile");
    records::OnboardingStatus status;
    for (const auto& engine : engines::engine_install_statuses())
        status.has_any_driver |= engine.installed;
    status.needs_engine_setup = default_driver(c.app()).empty();
    bool onboarded = profile.onboarded_at && !profile.onboarded_at->empty();
    status.joined_existing_org = !onboarded && organisation_has_others(*access);
    status.onboarded_at = std::move(profile.onboarded_at);
    return rec::write(status);
}

}  // namespace halvo::shell_commands::cmd
