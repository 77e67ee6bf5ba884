// Command bodies of the wiki preferences: arguments read by key, the project id checked before
// anything is sent, each body a JSON object of exactly its members.
#include "wiki_prefs/commands.hpp"

#include <nlohmann/json.hpp>

#include "cloud/team_request.hpp"
#include "context/app_context.hpp"
#include "db/app_state.hpp"
#include "dispatch/args.hpp"
#include "wiki_prefs/favorites.hpp"
#include "wiki_prefs/prefs.hpp"

namespace halvo::wiki_prefs {
namespace {

using dispatch::json_field;

nlohmann::json text_or_null(const std::optional<std::string>& v) {
    return v ? nlohmann::json(*v) : nlohmann::json(nullptr);
}

cloud::SessionAccess& access_of(const dispatch::Call& c) {
    return *c.context().cloud_session.need(c);
}

std::string load(dispatch::Call& c) {
    return rec::write(load_wiki_prefs(access_of(c)));
}

std::string set_view(dispatch::Call& c) {
    auto project = json_field<std::string>(c, "projectId");
    auto sort_mode = json_field<std::optional<std::string>>(c, "sortMode");
    auto drive_layout = json_field<std::optional<std::string>>(c, "driveLayout");
    auto route = prefs_route(project, "/view");
    nlohmann::json body{{"sortMode", text_or_null(sort_mode)},
                        {"driveLayout", text_or_null(drive_layout)}};
    auto answer = cloud::team_json_request_text(access_of(c), body.dump(), "PATCH", route);
    return rec::write(rec::read<ViewPrefs>(answer));
}

std::string set_expanded(dispatch::Call& c) {
    auto project = json_field<std::string>(c, "projectId");
    auto path = json_field<std::string>(c, "path");
    auto open = json_field<bool>(c, "open");
    write_wiki_prefs(access_of(c), "PUT", prefs_route(project, "/expanded"),
                     nlohmann::json{{"path", path}, {"open", open}}.dump());
    return "null";
}

std::string rekey_expanded(dispatch::Call& c) {
    auto project = json_field<std::string>(c, "projectId");
    auto from = json_field<std::string>(c, "from");
    auto to = json_field<std::string>(c, "to");
    write_wiki_prefs(access_of(c), "POST", prefs_route(project, "/expanded/rekey"),
                     nlohmann::json{{"from", from}, {"to", to}}.dump());
    return "null";
}

std::string push_recent(dispatch::Call& c) {
    auto project = json_field<std::string>(c, "projectId");
    auto rel_path = json_field<std::string>(c, "relPath");
    write_wiki_prefs(access_of(c), "POST", prefs_route(project, "/recent"),
                     nlohmann::json{{"relPath", rel_path}}.dump());
    return "null";
}

std::string set_space_expanded(dispatch::Call& c) {
    auto project = json_field<std::string>(c, "projectId");
    auto expanded = json_field<bool>(c, "expanded");
    write_wiki_prefs(access_of(c), "PATCH", prefs_route(project, "/space"),
                     nlohmann::json{{"expanded", expanded}}.dump());
    return "null";
}

std::string push_favorites_cmd(dispatch::Call& c) {
    auto project = json_field<Uuid>(c, "projectId");
    auto state = c.context().index.need(c);
    push_favorites(access_of(c), project, favorite_keys(state->pool, project));
    return "null";
}

std::string favorites_hydrate(dispatch::Call& c) {
    auto cloud = json_field<std::map<std::string, std::vector<std::string>>>(c, "cloud");
    auto keep_local = json_field<bool>(c, "keepLocal");
    auto state = c.context().index.need(c);
    nlohmann::json out = nlohmann::json::array();
    for (const auto& id : hydrate_favorites(access_of(c), state->pool, cloud, keep_local))
        out.push_back(id.hyphenated());
    return out.dump();
}

}  // namespace

void register_commands(dispatch::Registry& registry) {
    registry.add("wiki_prefs_load", &load);
    registry.add("wiki_prefs_set_view", &set_view);
    registry.add("wiki_prefs_set_expanded", &set_expanded);
    registry.add("wiki_prefs_rekey_expanded", &rekey_expanded);
    registry.add("wiki_prefs_push_recent", &push_recent);
    registry.add("wiki_prefs_set_space_expanded", &set_space_expanded);
    registry.add("favorites_hydrate", &favorites_hydrate);
    registry.add("wiki_prefs_push_favorites", &push_favorites_cmd);
}

}  // namespace halvo::wiki_prefs
