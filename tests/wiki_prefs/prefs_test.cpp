// The wiki preferences commands through the dispatcher against the fake cloud: the record's
// reading rules, each write's route and body, the project-id spellings and the failures.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "cloud/session.hpp"
#include "context/app_context.hpp"
#include "dispatch/invoke_helpers.hpp"
#include "fakes/cloud/fake_sessions.hpp"
#include "fakes/cloud/wiki_prefs_routes.hpp"
#include "support/test_support.hpp"
#include "wiki_prefs/commands.hpp"
#include "wiki_prefs/prefs.hpp"

namespace halvo::wiki_prefs {
namespace {
using dispatch::testing::call;
using dispatch::testing::err;
using dispatch::testing::ok;
using fakes::Answer;
using nlohmann::json;

constexpr const char* kSpace = "0f8e2c4a-1b2c-4d5e-8f90-a1b2c3d4e5f6";

// A cloud reached on loopback with a stored session ("token-1") whose refresh gives
// "token-1-refreshed".
class WikiPrefsCloud : public ::testing::Test {
  protected:
    void SetUp() override {
        env.set("HALVO_UNSAFE_ENV", "1");
        env.set("CLOUD_URL", fake.base_url());
        sessions->store(std::nullopt, {"token-1", "user_1"});
    }

    test::ScopedEnv env;
    fakes::FakeCloud fake;
    std::shared_ptr<fakes::FakeSessions> sessions = std::make_shared<fakes::FakeSessions>();
};

class WikiPrefsCommands : public WikiPrefsCloud {
  protected:
    dispatch::testing::Answer run(const std::string& name, const json& args) {
        return call(app, name, args.dump());
    }
    fakes::LoggedRequest last() { return fake.requests().back(); }

    fakes::WikiPrefsRoutes routes{fake};
    std::shared_ptr<context::AppContext> ctx = [this] {
        auto c = std::make_shared<context::AppContext>();
        c->cloud_session.set(sessions);
        return c;
    }();
    shell::AppHandle app =
        dispatch::testing::make_app(dispatch::testing::handler_of(&register_commands), {}, ctx);
};

TEST_F(WikiPrefsCommands, LoadReadsTheRecordByItsRules) {
    struct Case {
        const char* answer;
        std::optional<json> expect;  // nothing: the load fails
        const char* error_part;
    } cases[] = {
        {"{}",
         json{{"view", json::object()},
              {"expanded", json::object()},
              {"recent", json::array()},
              {"spaces", json::object()},
              {"favorites", json::object()}},
         ""},
        {R"({"view": {"S": {}}, "other": 1, "recent": [{"projectId": "S", "relPath": "a.md",
             "openedAt": "t", "x": true}]})",
         json{{"view", {{"S", {{"sortMode", nullptr}, {"driveLayout", nullptr}}}}},
              {"expanded", json::object()},
              {"recent", {{{"projectId", "S"}, {"relPath", "a.md"}, {"openedAt", "t"}}}},
              {"spaces", json::object()},
              {"favorites", json::object()}},
         ""},
        {R"({"recent": [{"projectId": "S", "relPath": "a.md"}]})", std::nullopt, "openedAt"},
        {R"({"view": null})", std::nullopt, "null"},
        {R"({"spaces": {}, "spaces": {}})", std::nullopt, "spaces"},
        {R"({} x)", std::nullopt, ""},
    };
    for (const auto& c : cases) {
        fake.on("GET", "/me/wiki-prefs", Answer::json(200, c.answer));
        auto got = run("wiki_prefs_load", json::object());
        if (c.expect) {
            ASSERT_TRUE(got.ok) << c.answer << " " << got.body;
            EXPECT_EQ(json::parse(got.body), *c.expect) << c.answer;
            // The members go out in the record's order.
            EXPECT_TRUE(got.body.starts_with(R"({"view":)")) << got.body;
        } else {
            EXPECT_FALSE(got.ok) << c.answer;
            EXPECT_NE(got.body.find(c.error_part), std::string::npos) << got.body;
        }
    }
}

TEST_F(WikiPrefsCommands, WritesSendTheirRouteAndBody) {
    const std::string route = std::string("/me/wiki-prefs/") + kSpace;
    struct Case {
        const char* command;
        json args;
        const char* method;
        std::string target;
        json body;
    } cases[] = {
        {"wiki_prefs_set_expanded",
         {{"projectId", kSpace}, {"path", " Notes/A "}, {"open", true}},
         "PUT",
         route + "/expanded",
         {{"path", " Notes/A "}, {"open", true}}},
        {"wiki_prefs_rekey_expanded",
         {{"projectId", kSpace}, {"from", ""}, {"to", "B"}},
         "POST",
         route + "/expanded/rekey",
         {{"from", ""}, {"to", "B"}}},
        {"wiki_prefs_push_recent",
         {{"projectId", kSpace}, {"relPath", "a/B.md"}},
         "POST",
         route + "/recent",
         {{"relPath", "a/B.md"}}},
        {"wiki_prefs_set_space_expanded",
         {{"projectId", kSpace}, {"expanded", false}},
         "PATCH",
         route + "/space",
         {{"expanded", false}}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(run(c.command, c.args), ok("null")) << c.command;
        const auto& req = last();
        EXPECT_EQ(req.method, c.method) << c.command;
        EXPECT_EQ(req.target, c.target) << c.command;
        EXPECT_EQ(json::parse(req.body), c.body) << c.command;
        EXPECT_EQ(req.header("Authorization"), "Bearer token-1") << c.command;
    }
    // The fake applied them.
    auto rec = json::parse(routes.record());
    EXPECT_EQ(rec["spaces"][kSpace], false);
    EXPECT_EQ(rec["recent"][0]["relPath"], "a/B.md");
    // And the whole record reads back as it is stored.
    routes.set_record(R"({"expanded": {"S": ["a", "a/b"]}, "spaces": {"S": true, "T": false},
        "favorites": {"S": ["doc:1", "dir:x"]}, "view": {"S": {"sortMode": "name-asc"}}})");
    auto loaded = run("wiki_prefs_load", json::object());
    ASSERT_TRUE(loaded.ok) << loaded.body;
    EXPECT_EQ(json::parse(loaded.body),
              json({{"view", {{"S", {{"sortMode", "name-asc"}, {"driveLayout", nullptr}}}}},
                    {"expanded", {{"S", {"a", "a/b"}}}},
                    {"recent", json::array()},
                    {"spaces", {{"S", true}, {"T", false}}},
                    {"favorites", {{"S", {"doc:1", "dir:x"}}}}}));
}

TEST_F(WikiPrefsCommands, SetViewSendsBothMembersAndReadsTheAnswer) {
    auto got = run("wiki_prefs_set_view", {{"projectId", kSpace}});
    EXPECT_EQ(json::parse(last().body), json({{"sortMode", nullptr}, {"driveLayout", nullptr}}));
    EXPECT_EQ(got, ok(R"({"sortMode":null,"driveLayout":null})"));
    got = run("wiki_prefs_set_view", {{"projectId", kSpace}, {"sortMode", "name-desc"}});
    EXPECT_EQ(json::parse(last().body),
              json({{"sortMode", "name-desc"}, {"driveLayout", nullptr}}));
    EXPECT_EQ(got, ok(R"({"sortMode":"name-desc","driveLayout":null})"));
    // A null keeps what the service holds.
    got = run("wiki_prefs_set_view",
              {{"projectId", kSpace}, {"sortMode", nullptr}, {"driveLayout", "list"}});
    EXPECT_EQ(got, ok(R"({"sortMode":"name-desc","driveLayout":"list"})"));
    EXPECT_FALSE(run("wiki_prefs_set_view", {{"projectId", kSpace}, {"sortMode", 3}}).ok);
}

TEST_F(WikiPrefsCommands, ProjectIdSpellings) {
    const std::string upper = "0F8E2C4A-1B2C-4D5E-8F90-A1B2C3D4E5F6";
    for (const std::string& spelling :
         {upper, "{" + upper + "}", std::string("0f8e2c4a1b2c4d5e8f90a1b2c3d4e5f6"),
          "urn:uuid:" + std::string(kSpace)}) {
        EXPECT_EQ(run("wiki_prefs_push_recent", {{"projectId", spelling}, {"relPath", "x.md"}}),
                  ok("null"))
            << spelling;
        EXPECT_EQ(last().target, std::string("/me/wiki-prefs/") + kSpace + "/recent") << spelling;
    }
    fake.clear_log();
    for (const std::string& bad :
         {std::string("Research"), std::string("0f8e2c4a-1b2c4-d5e-8f90-a1b2c3d4e5f6"),
          std::string(kSpace) + "0"}) {
        EXPECT_EQ(run("wiki_prefs_push_recent", {{"projectId", bad}, {"relPath", "x.md"}}),
                  err("wiki prefs: `" + bad + "` is not a project id"));
    }
    EXPECT_TRUE(fake.requests().empty());
    auto missing = run("wiki_prefs_set_expanded", {{"projectId", kSpace}, {"path", "a"}});
    EXPECT_FALSE(missing.ok);
    EXPECT_NE(missing.body.find("open"), std::string::npos) << missing.body;
    EXPECT_TRUE(fake.requests().empty());
}

TEST_F(WikiPrefsCommands, Failures) {
    const std::string route = std::string("/me/wiki-prefs/") + kSpace + "/recent";
    const json args{{"projectId", kSpace}, {"relPath", "x.md"}};
    fake.on("POST", route, Answer::empty(204));
    auto got = run("wiki_prefs_push_recent", args);
    EXPECT_FALSE(got.ok);
    EXPECT_NE(got.body.find("parse error"), std::string::npos) << got.body;
    fake.on("POST", route, Answer::json(200, "true"));
    EXPECT_EQ(run("wiki_prefs_push_recent", args), ok("null"));
    fake.on("POST", route, Answer::json(404, R"({"error":"no such space"})"));
    EXPECT_EQ(run("wiki_prefs_push_recent", args),
              err("cloud " + route + R"( returned 404 Not Found: {"error":"no such space"})"));

    // One 401 is answered with a fresh token; two fail with the 401 itself.
    fake.script("GET", "/me/wiki-prefs",
                fakes::FakeCloud::unauthorized_then(Answer::json(200, "{}")));
    EXPECT_TRUE(run("wiki_prefs_load", json::object()).ok);
    EXPECT_EQ(last().header("Authorization"), "Bearer token-1-refreshed");
    fake.script("GET", "/me/wiki-prefs",
                fakes::FakeCloud::unauthorized_then(Answer::json(200, "{}"), 2));
    got = run("wiki_prefs_load", json::object());
    EXPECT_FALSE(got.ok);
    EXPECT_TRUE(got.body.starts_with("cloud /me/wiki-prefs returned 401 Unauthorized: "))
        << got.body;

    sessions->forget(std::nullopt);
    fake.clear_log();
    EXPECT_EQ(run("wiki_prefs_load", json::object()), err("auth: no session"));
    EXPECT_TRUE(fake.requests().empty());
}

}  // namespace
}  // namespace halvo::wiki_prefs
