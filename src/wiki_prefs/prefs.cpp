// The wiki preferences requests: the project id brought to its canonical form, the route, the body,
// the status check and the reading of the answer.
#include "wiki_prefs/prefs.hpp"

#include <nlohmann/json.hpp>

#include "cloud/team_request.hpp"
#include "core/error.hpp"
#include "core/ids.hpp"

namespace halvo::wiki_prefs {

std::string canonical_project_id(std::string_view text) {
    if (auto id = Uuid::parse(text)) return id->hyphenated();
    throw Error("wiki prefs: `" + std::string(text) + "` is not a project id");
}

std::string prefs_route(std::string_view project_id, std::string_view suffix) {
    return "/me/wiki-prefs/" + canonical_project_id(project_id) + std::string(suffix);
}

WikiPrefs load_wiki_prefs(cloud::SessionAccess& access) {
    auto answer = cloud::team_json_request_text(access, std::nullopt, "GET", "/me/wiki-prefs");
    return rec::read<WikiPrefs>(answer);
}

void write_wiki_prefs(cloud::SessionAccess& access, std::string_view method,
                      const std::string& route, const std::string& body) {
    auto answer = cloud::team_json_request_text(access, body, method, route);
    // The service took the change, but an answer that is not one JSON value still fails the call.
    [[maybe_unused]] auto value = nlohmann::json::parse(answer);
}

}  // namespace halvo::wiki_prefs
