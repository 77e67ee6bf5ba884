// MCP server registry records: input defaults, stored column JSON, the OAuth client checks, the
// rows read by column and the server record written for the front end.
#include "records/mcp_servers.hpp"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "core/error.hpp"
#include "core/record_row.hpp"
#include "golden.hpp"
#include "support/record_row.hpp"

namespace {
using namespace halvo;
using namespace halvo::records;
using records::testing::read_error;

std::string oauth_error(const OAuthClientInput& in) {
    try {
        validate_oauth_client_input(in);
    } catch (const Error& e) {
        return e.what();
    }
    return "no error";
}

TEST(McpServerRecords, InputDefaultsAndRefusals) {
    const auto in = rec::read<McpServerInput>(R"({"name":"S"})");
    EXPECT_EQ(in.transport, Transport::Stdio);
    EXPECT_FALSE(in.command);
    EXPECT_TRUE(in.args.empty() && in.env.empty() && in.headers.empty());
    EXPECT_FALSE(rec::read<EnvVarInput>(R"({"key":"A"})").secret);
    EXPECT_EQ(read_error<EnvVarInput>(R"({"value":"v"})"),
              "missing field `key` at line 1 column 13");
    EXPECT_EQ(read_error<McpServerInput>(R"({"name":"S","transport":"HTTP"})"),
              "unknown variant `HTTP`, expected `stdio` or `http` at line 1 column 31");
    const auto arr = rec::read<McpServerInput>(R"(["S","http","npx",["-y"],[],null,null,[]])");
    EXPECT_EQ(arr.transport, Transport::Http);
    EXPECT_EQ(arr.args, std::vector<std::string>{"-y"});
    EXPECT_EQ(read_error<McpServerInput>(R"(["S","stdio"])"),
              "invalid length 2, expected struct McpServerInput with 8 elements at line 1 column "
              "13");
    const auto e = rec::read<EnvVarInput>(R"(["K"])");
    EXPECT_FALSE(e.value || e.secret);
    EXPECT_EQ(read_error<EnvVarInput>("[]"),
              "invalid length 0, expected struct EnvVarInput with 3 elements at line 1 column 2");
    EXPECT_EQ(read_error<EnvVarInput>(R"(["K",null,null])"),
              "invalid type: null, expected a boolean at line 1 column 14");
    try {
        rec::read_value<McpServerInput>(nlohmann::json::parse(R"({"name":"S","transport":null})"));
        ADD_FAILURE();
    } catch (const Error& err) {
        EXPECT_STREQ(err.what(), "invalid type: null, expected string or map");
    }
    EXPECT_EQ(read_error<OAuthClientInput>(R"({"client_id":"c","callback_port":70000})"),
              "invalid value: integer `70000`, expected u16 at line 1 column 38");
}

std::string server_error(const char* json) {
    try {
        validate_mcp_server_input(rec::read<McpServerInput>(json));
    } catch (const Error& e) {
        return e.what();
    }
    return "no error";
}

TEST(McpServerRecords, StoredInputChecks) {
    const char* local = "a local server needs a command";
    const char* remote = "a remote server needs an http(s) URL";
    struct Case {
        const char* json;
        const char* error;
    };
    const Case cases[] = {
        {R"({"name":"S"})", local},
        {R"({"name":"S","command":"  "})", local},
        {R"({"name":"S","command":"npx","url":"not used"})", "no error"},
        {R"({"name":"S","transport":"http","command":"npx"})", remote},
        {R"({"name":"S","transport":"http","url":"ftp://x.example"})", remote},
        {R"({"name":"S","transport":"http","url":"https://"})", remote},
        {R"({"name":"S","transport":"http","url":"https://a b.example"})", remote},
        {R"({"name":"S","transport":"http","url":"example.com/mcp"})", remote},
        {R"({"name":"S","transport":"http","url":"https://x.example/mcp"})", "no error"},
        {R"({"name":"S","transport":"http","url":" HTTP://127.0.0.1:8080/mcp "})", "no error"},
    };
    for (const auto& c : cases) EXPECT_EQ(server_error(c.json), c.error) << c.json;
}

TEST(McpServerRecords, OAuthClientChecks) {
    const auto c = validate_oauth_client_input(rec::read<OAuthClientInput>(
        R"({"client_id":"  abc  ","scopes":["read, write","read","write  admin"]})"));
    EXPECT_EQ(c.client_id, "abc");
    EXPECT_EQ(c.callback_port, 51703);
    EXPECT_EQ(c.scopes, (std::vector<std::string>{"read", "write", "admin"}));
    EXPECT_EQ(oauth_error({"abc", 80, {}, {}}), "the callback port must be between 1024 and 65535");
    EXPECT_EQ(oauth_error({"abc", 1023, {}, {}}),
              "the callback port must be between 1024 and 65535");
    EXPECT_EQ(oauth_error({"a b", {}, {}, {}}), "the client ID can't contain spaces");
    EXPECT_EQ(oauth_error({"   ", {}, {}, {}}), "the client ID is empty");
    EXPECT_EQ(oauth_error({"abc", 1024, {}, {}}), "no error");
    EXPECT_EQ(oauth_error({"abc", 65535, {}, {}}), "no error");
    EXPECT_EQ(validate_oauth_client_input({"id", {}, {"read, write", "read"}, {}}).scopes,
              (std::vector<std::string>{"read", "write"}));
    // A row written before the secret flag existed.
    EXPECT_FALSE(rec::read<OAuthClient>(R"({"client_id":"c","callback_port":51703})").has_secret);
    EXPECT_EQ(rec::write(oauth_client_view({"c", 4000, {"s"}, true})),
              R"({"client_id":"c","callback_port":4000,"scopes":["s"],)"
              R"("redirect_uri":"http://127.0.0.1:4000/callback","has_secret":true})");
}

TEST(McpServerRecords, StoredColumnsAndViews) {
    EXPECT_EQ(rec::write(StoredEnv{"A", false, "v", {}}),
              R"({"key":"A","secret":false,"value":"v"})");
    EXPECT_EQ(rec::write(StoredEnv{"T", true, {}, {}}), R"({"key":"T","secret":true})");
    EXPECT_EQ(rec::write(StoredEnv{"T", true, {}, true}),
              R"({"key":"T","secret":true,"filled":true})");
    EXPECT_EQ(read_error<StoredEnv>(R"({"key":"A"})"),
              "missing field `secret` at line 1 column 11");
    const auto stray =
        rec::read<StoredEnv>(R"({"key":"T","secret":true,"value":"x","filled":false})");
    EXPECT_EQ(rec::write(env_entry_view(stray)),
              R"({"key":"T","value":null,"secret":true,"filled":false})");
    EXPECT_EQ(rec::write(env_entry_view({"A", false, "v", true})),
              R"({"key":"A","value":"v","secret":false})");
    EXPECT_EQ(rec::write(ToolInfo{"t", {}}), R"({"name":"t","description":null})");
}

TEST(McpServerRecords, ServerRecordWritesEveryKey) {
    McpServer s;
    s.id = *Uuid::parse("11111111-2222-4333-8444-555555555555");
    s.name = "S";
    s.slug = "s";
    s.transport = Transport::Http;
    s.url = "https://x";
    EXPECT_EQ(rec::write(s),
              R"({"id":"11111111-2222-4333-8444-555555555555","name":"S","slug":"s",)"
              R"("transport":"http","command":null,"args":[],"env":[],"cwd":null,)"
              R"("url":"https://x","headers":[],"enabled":false,"tools":[],"disabled_tools":[],)"
              R"("oauth":false,"oauth_client":null,"last_status":null,"last_error":null,)"
              R"("icon":null,"share_ref":null})");
}

using Cols = test::ColumnRow;

TEST(McpServerRecords, RowsByColumn) {
    Cols row;
    row.cols = {{"share_version", "3"},
                {"url", std::nullopt},
                {"id", "11111111-2222-4333-8444-555555555555"},
                {"share_ref", std::nullopt},
                {"extra", "x"}};
    const auto r = rec::read_row<SharedServerRow>(row);
    EXPECT_EQ(r.share_version, 3);
    EXPECT_FALSE(r.share_ref);
    row.cols.pop_back();
    row.cols.erase(row.cols.begin());
    try {
        rec::read_row<SharedServerRow>(row);
        ADD_FAILURE();
    } catch (const Error& e) {
        EXPECT_STREQ(e.what(), "no column found for name: share_version");
    }
}

}  // namespace

namespace {
using namespace halvo;
using namespace halvo::records;
using records::testing::read_error;

std::string value_error(const char* json) {
    try {
        rec::read_value<Transport>(nlohmann::json::parse(json));
    } catch (const Error& e) {
        return e.what();
    }
    return "no error";
}

// A value without data may also come as a map whose one key is its name, holding null.
TEST(McpServerRecords, TransportMapForm) {
    EXPECT_EQ(rec::read<Transport>(R"( { "http" : null } )"), Transport::Http);
    EXPECT_EQ(rec::read_value<Transport>(nlohmann::json::parse(R"({"stdio":null})")),
              Transport::Stdio);
    struct Case {
        const char* text;
        const char* error;
    };
    const Case text_cases[] = {
        {R"({"HTTP":null})",
         "unknown variant `HTTP`, expected `stdio` or `http` at line 1 column 7"},
        {R"({"http":1})", "invalid type: integer `1`, expected unit at line 1 column 9"},
        {R"({"http":null,"x":1})", "expected value at line 1 column 12"},
        {R"({"http":null)", "EOF while parsing an object at line 1 column 12"},
        {"{}", "expected value at line 1 column 2"},
        {"null", "expected value at line 1 column 1"},
    };
    for (const auto& c : text_cases) EXPECT_EQ(read_error<Transport>(c.text), c.error) << c.text;
    const Case value_cases[] = {
        {"{}", "invalid value: map, expected map with a single key"},
        {R"({"http":null,"stdio":null})", "invalid value: map, expected map with a single key"},
        {R"({"sse":null})", "unknown variant `sse`, expected `stdio` or `http`"},
        {R"({"http":false})", "invalid type: boolean `false`, expected unit"},
        {"null", "invalid type: null, expected string or map"},
    };
    for (const auto& c : value_cases) EXPECT_EQ(value_error(c.text), c.error) << c.text;
    EXPECT_EQ(rec::read<McpServerInput>(R"({"name":"S","transport":{"http":null}})").transport,
              Transport::Http);
}

}  // namespace
