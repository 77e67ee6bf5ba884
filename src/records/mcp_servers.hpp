// User MCP server registry records: the input of the front end, the JSON kept in the server row's
// env, headers, tools and oauth_client columns, the rows read back, and the record the front end
// gets.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/record.hpp"

namespace halvo::records {

// Stored in the row's `type` column as "local_stdio" and "remote_http".
enum class Transport { Stdio, Http };
HALVO_ENUM(Transport, HALVO_V(Transport::Stdio, "stdio"), HALVO_V(Transport::Http, "http"))

// In the array form the value and the secret flag may be left off.
struct EnvVarInput {
    std::string key;
    std::optional<std::string> value;
    bool secret = false;
};
HALVO_RECORD(EnvVarInput, HALVO_F("key", key), HALVO_F("value", value).dflt(),
             HALVO_F("secret", secret).dflt())

struct McpServerInput {
    std::string name;
    Transport transport = Transport::Stdio;
    std::optional<std::string> command;
    std::vector<std::string> args;
    std::vector<EnvVarInput> env;
    std::optional<std::string> cwd, url;
    std::vector<EnvVarInput> headers;
};
HALVO_RECORD(McpServerInput, HALVO_F("name", name), HALVO_F("transport", transport).dflt(),
             HALVO_F("command", command), HALVO_F("args", args).dflt(), HALVO_F("env", env).dflt(),
             HALVO_F("cwd", cwd), HALVO_F("url", url), HALVO_F("headers", headers).dflt())

// Refuses an input that cannot be stored: a "stdio" server without a command ("a local server
// needs a command"), an "http" server without an http or https address with a host ("a remote
// server needs an http(s) URL"). Throws halvo::Error with that text.
void validate_mcp_server_input(const McpServerInput& input);

struct OAuthClientInput {
    std::string client_id;
    std::optional<std::uint16_t> callback_port;
    std::vector<std::string> scopes;
    std::optional<std::string> client_secret;  // goes to the credential store only
};
HALVO_RECORD(OAuthClientInput, HALVO_F("client_id", client_id),
             HALVO_F("callback_port", callback_port), HALVO_F("scopes", scopes).dflt(),
             HALVO_F("client_secret", client_secret))

// One element of the `env` and `headers` columns.
struct StoredEnv {
    std::string key;
    bool secret = false;
    std::optional<std::string> value;
    std::optional<bool> filled;
};
HALVO_RECORD(StoredEnv, HALVO_F("key", key), HALVO_F("secret", secret),
             HALVO_F("value", value).skip_absent(), HALVO_F("filled", filled).skip_absent())

// One element of the `tools` column.
struct ToolInfo {
    std::string name;
    std::optional<std::string> description;
};
HALVO_RECORD(ToolInfo, HALVO_F("name", name), HALVO_F("description", description))

constexpr std::uint16_t kDefaultOAuthCallbackPort = 51703;

// The `oauth_client` column: the half of the person's own OAuth app that is not secret.
struct OAuthClient {
    std::string client_id;
    std::uint16_t callback_port = kDefaultOAuthCallbackPort;
    std::vector<std::string> scopes;
    bool has_secret = false;
};
HALVO_RECORD(OAuthClient, HALVO_F("client_id", client_id), HALVO_F("callback_port", callback_port),
             HALVO_F("scopes", scopes).dflt(), HALVO_F("has_secret", has_secret).dflt())

// Checks and normalises the person's own OAuth app (trimmed id, default port, scopes split at
// white space and commas without repeats); throws halvo::Error with the refusal's text. The
// secret flag is left false for the caller to set.
OAuthClient validate_oauth_client_input(const OAuthClientInput& input);

// The registry's list of a workspace's servers, read by column.
struct McpServerListRow {
    Uuid id;
    std::string name, slug, type;
    std::optional<std::string> url;
    bool enabled = false;
    std::optional<std::string> last_status, icon, template_ref;
};
HALVO_RECORD(McpServerListRow, HALVO_F("id", id), HALVO_F("name", name), HALVO_F("slug", slug),
             HALVO_F("type", type), HALVO_F("url", url), HALVO_F("enabled", enabled),
             HALVO_F("last_status", last_status), HALVO_F("icon", icon),
             HALVO_F("template_ref", template_ref))

// Servers built from a shared key, read when the shares are mirrored.
struct SharedServerRow {
    Uuid id;
    std::optional<std::string> url;
    std::optional<Uuid> share_ref;
    std::optional<std::int32_t> share_version;
};
HALVO_RECORD(SharedServerRow, HALVO_F("id", id), HALVO_F("url", url),
             HALVO_F("share_ref", share_ref), HALVO_F("share_version", share_version))

// An env or header entry as the front end sees it; a secret's value is never in it.
struct EnvEntryView {
    std::string key;
    std::optional<std::string> value;
    bool secret = false;
    std::optional<bool> filled;
};
HALVO_RECORD(EnvEntryView, HALVO_F("key", key), HALVO_F("value", value), HALVO_F("secret", secret),
             HALVO_F("filled", filled).skip_absent())

struct OAuthClientView {
    std::string client_id;
    std::uint16_t callback_port = kDefaultOAuthCallbackPort;
    std::vector<std::string> scopes;
    std::string redirect_uri;  // http://127.0.0.1:<port>/callback
    bool has_secret = false;
};
HALVO_RECORD(OAuthClientView, HALVO_F("client_id", client_id),
             HALVO_F("callback_port", callback_port), HALVO_F("scopes", scopes),
             HALVO_F("redirect_uri", redirect_uri), HALVO_F("has_secret", has_secret))

OAuthClientView oauth_client_view(const OAuthClient& c);
// The stored entry as shown: a secret loses any value the column might carry and keeps
// `filled`; a plain entry keeps its value and shows no `filled`.
EnvEntryView env_entry_view(const StoredEnv& e);

struct McpServer {
    Uuid id;
    std::string name, slug;
    Transport transport = Transport::Stdio;
    std::optional<std::string> command;
    std::vector<std::string> args;
    std::vector<EnvEntryView> env;
    std::optional<std::string> cwd, url;
    std::vector<EnvEntryView> headers;
    bool enabled = false;
    std::vector<ToolInfo> tools;
    std::vector<std::string> disabled_tools;
    bool oauth = false;
    std::optional<OAuthClientView> oauth_client;
    std::optional<std::string> last_status, last_error, icon;
    std::optional<Uuid> share_ref;
};
HALVO_RECORD(McpServer, HALVO_F("id", id), HALVO_F("name", name), HALVO_F("slug", slug),
             HALVO_F("transport", transport), HALVO_F("command", command), HALVO_F("args", args),
             HALVO_F("env", env), HALVO_F("cwd", cwd), HALVO_F("url", url),
             HALVO_F("headers", headers), HALVO_F("enabled", enabled), HALVO_F("tools", tools),
             HALVO_F("disabled_tools", disabled_tools), HALVO_F("oauth", oauth),
             HALVO_F("oauth_client", oauth_client), HALVO_F("last_status", last_status),
             HALVO_F("last_error", last_error), HALVO_F("icon", icon),
             HALVO_F("share_ref", share_ref))

}  // namespace halvo::records
