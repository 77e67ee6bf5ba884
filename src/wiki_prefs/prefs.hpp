// The wiki preferences record as the cloud keeps it (view per Space, open folders, recent
// documents, open Spaces, favourites) and the requests that read and change it.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cloud/session.hpp"
#include "core/record.hpp"

namespace halvo::wiki_prefs {

struct ViewPrefs {
    std::optional<std::string> sortMode;
    std::optional<std::string> driveLayout;
};
HALVO_RECORD(ViewPrefs, HALVO_F("sortMode", sortMode), HALVO_F("driveLayout", driveLayout))

struct RecentDoc {
    std::string projectId;
    std::string relPath;
    std::string openedAt;  // the service's stamp, passed through unchanged
};
HALVO_RECORD(RecentDoc, HALVO_F("projectId", projectId), HALVO_F("relPath", relPath),
             HALVO_F("openedAt", openedAt))

// The maps keep the service's keys exactly as sent; their order carries no meaning.
struct WikiPrefs {
    std::map<std::string, ViewPrefs> view;
    std::map<std::string, std::vector<std::string>> expanded;
    std::vector<RecentDoc> recent;
    std::map<std::string, bool> spaces;
    std::map<std::string, std::vector<std::string>> favorites;
};
HALVO_RECORD(WikiPrefs, HALVO_F("view", view).dflt(), HALVO_F("expanded", expanded).dflt(),
             HALVO_F("recent", recent).dflt(), HALVO_F("spaces", spaces).dflt(),
             HALVO_F("favorites", favorites).dflt())

// Any of the four UUID spellings (32 digits, hyphenated, braced, "urn:uuid:"), either case, as the
// 36-character lower-case hyphenated form; otherwise "wiki prefs: `{text}` is not a project id".
std::string canonical_project_id(std::string_view text);

// "/me/wiki-prefs/" + the canonical id + suffix.
std::string prefs_route(std::string_view project_id, std::string_view suffix);

// GET "/me/wiki-prefs", read as one WikiPrefs.
WikiPrefs load_wiki_prefs(cloud::SessionAccess& access);

// A write below a Space's preferences: the JSON body text sent with `method` to the route; the
// 2xx answer must be one JSON value, which is dropped.
void write_wiki_prefs(cloud::SessionAccess& access, std::string_view method,
                      const std::string& route, const std::string& body);

}  // namespace halvo::wiki_prefs
