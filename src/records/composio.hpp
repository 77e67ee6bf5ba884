// Composio records: the catalogue, connections and their tools, connection set-up, the
// tool-router session of an agent run and one tool run, with the bodies sent to the cloud.
// Short names (`Session`, `Status`, `Start`, `Tools`) live in their own namespace.
#pragma once

#include <cstdint>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "core/record.hpp"
#include "records/tools.hpp"

namespace halvo::records::composio {

using OptText = std::optional<std::string>;

struct CatalogApp {
    std::string slug, name;
    OptText description, logo;
    std::vector<std::string> categories;
    bool connected = false;
    std::uint32_t connection_count = 0;
    std::string auth_mode = "oauth";
};
HALVO_RECORD(CatalogApp, HALVO_F("slug", slug), HALVO_F("name", name),
             HALVO_F("description", description), HALVO_F("logo", logo),
             HALVO_F("categories", categories).dflt(), HALVO_F("connected", connected),
             HALVO_F("connectionCount", connection_count).dflt(),
             HALVO_F("authMode", auth_mode).dflt())

struct Catalog {
    std::vector<CatalogApp> apps;
};
HALVO_RECORD(Catalog, HALVO_F("apps", apps))

struct ConnectionView {
    std::string id, toolkit, name, label, status;
    bool enabled = false, broken = false, is_default = false;
    OptText created_at;
};
HALVO_RECORD(ConnectionView, HALVO_F("id", id), HALVO_F("toolkit", toolkit), HALVO_F("name", name),
             HALVO_F("label", label).dflt(), HALVO_F("status", status), HALVO_F("enabled", enabled),
             HALVO_F("broken", broken).dflt(), HALVO_F("isDefault", is_default).dflt(),
             HALVO_F("createdAt", created_at))

struct Connections {
    std::vector<ConnectionView> connections;
};
HALVO_RECORD(Connections, HALVO_F("connections", connections))

struct SetDefaultReq {
    bool is_default = false;
};
HALVO_RECORD(SetDefaultReq, HALVO_F("isDefault", is_default))
struct SetEnabledReq {
    bool enabled = false;
};
HALVO_RECORD(SetEnabledReq, HALVO_F("enabled", enabled))
struct RenameReq {
    std::string label;
};
HALVO_RECORD(RenameReq, HALVO_F("label", label))

struct ToolView {
    std::string slug, name;
    OptText description;
    bool enabled = false;
};
HALVO_RECORD(ToolView, HALVO_F("slug", slug), HALVO_F("name", name),
             HALVO_F("description", description), HALVO_F("enabled", enabled))

struct Tools {
    std::vector<ToolView> tools;
};
HALVO_RECORD(Tools, HALVO_F("tools", tools))

struct SetToolsReq {
    std::vector<std::string> disabled;
};
HALVO_RECORD(SetToolsReq, HALVO_F("disabled", disabled))

struct AuthField {
    std::string name, display_name;
    OptText description, type;
    bool required = false;
};
HALVO_RECORD(AuthField, HALVO_F("name", name), HALVO_F("displayName", display_name),
             HALVO_F("description", description), HALVO_F("type", type),
             HALVO_F("required", required))

struct ConnectInfo {
    std::string mode;  // "oauth" or "credential"
    std::vector<AuthField> fields;
};
HALVO_RECORD(ConnectInfo, HALVO_F("mode", mode), HALVO_F("fields", fields).dflt())

struct StartReq {
    std::string app_slug;
    OptText label;
    std::map<std::string, nlohmann::json> fields;
};
HALVO_RECORD(StartReq, HALVO_F("appSlug", app_slug), HALVO_F("label", label).skip_absent(),
             HALVO_F("fields", fields).skip_empty())

struct Start {
    std::string connection_id, redirect_url;
};
HALVO_RECORD(Start, HALVO_F("connectionId", connection_id), HALVO_F("redirectUrl", redirect_url))

struct Status {
    bool connected = false, enabled = false;
};
HALVO_RECORD(Status, HALVO_F("connected", connected), HALVO_F("enabled", enabled).dflt())

// Carries typed credentials: never logged.
struct CredentialReq {
    std::string slug;
    OptText label;
    std::map<std::string, nlohmann::json> fields;
};
HALVO_RECORD(CredentialReq, HALVO_F("slug", slug), HALVO_F("label", label).skip_absent(),
             HALVO_F("fields", fields))

struct SessionReq {
    std::optional<std::vector<std::string>> only;
    OptText project_uid;
    std::optional<std::vector<std::string>> use_own;
};
HALVO_RECORD(SessionReq, HALVO_F("only", only).skip_absent(),
             HALVO_F("projectUid", project_uid).skip_absent(),
             HALVO_F("useOwn", use_own).skip_absent())

// A tool-router session (distinct from the sign-in session).
struct Session {
    std::string url;
    std::map<std::string, std::string> headers;
    std::vector<SharedSessionWire> shared;
};
HALVO_RECORD(Session, HALVO_F("url", url).dflt(), HALVO_F("headers", headers).dflt(),
             HALVO_F("shared", shared).dflt())

struct ExecuteReq {
    nlohmann::json args;
    std::optional<bool> confirmed;
    std::optional<std::vector<std::string>> allowed_toolkits, fields;
    std::map<std::string, std::string> connections;
};
HALVO_RECORD(ExecuteReq, HALVO_F("args", args), HALVO_F("confirmed", confirmed).skip_absent(),
             HALVO_F("allowedToolkits", allowed_toolkits).skip_absent(),
             HALVO_F("fields", fields).skip_absent(),
             HALVO_F("connections", connections).skip_empty())

struct ExecuteResp {
    nlohmann::json data;
};
HALVO_RECORD(ExecuteResp, HALVO_F("data", data).dflt())

// "google_calendar" gives "Google Calendar".
std::string readable_toolkit_name(std::string_view slug);

// (header name, header value, variable name) for each header: the variables that carry a
// session's headers to an engine ("composio-shared-2" gives COMPOSIO_SHARED_2_HDR_0, ...).
std::vector<std::tuple<std::string, std::string, std::string>> header_env_vars(
    std::string_view server_name, const std::map<std::string, std::string>& headers);

}  // namespace halvo::records::composio
