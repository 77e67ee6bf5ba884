// Favourites across Spaces against the real index and the fake cloud: the push, the hydration's
// rewrite, document homes, kept local favourites, the pushes afterwards and a cloud entry for a
// Space this machine does not have.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "cloud/session.hpp"
#include "db/app_state.hpp"
#include "dispatch/context_helpers.hpp"
#include "dispatch/invoke_helpers.hpp"
#include "fakes/cloud/fake_sessions.hpp"
#include "fakes/cloud/wiki_prefs_routes.hpp"
#include "support/local_index_fixture.hpp"
#include "support/test_support.hpp"
#include "wiki_prefs/commands.hpp"
#include "wiki_prefs/favorites.hpp"

namespace halvo::wiki_prefs {
namespace {
using dispatch::testing::call;
using dispatch::testing::ok;
using nlohmann::json;
using Keys = std::vector<std::string>;

class Favorites : public test::LocalIndexFixture {
  protected:
    void SetUp() override {
        LocalIndexFixture::SetUp();
        env.set("HALVO_UNSAFE_ENV", "1");
        env.set("CLOUD_URL", fake.base_url());
        sessions->store(std::nullopt, {"token-1", "user_1"});
        workspace = pool()
                        .query_one(
                            "insert into workspaces (name, root_path) values ('W', '/w') "
                            "returning id")
                        .uuid("id");
        // Spaces in ascending id order, so "the lower id" is a.
        a = space("00000000-0000-4000-8000-00000000000a");
        b = space("00000000-0000-4000-8000-00000000000b");
        c = space("00000000-0000-4000-8000-00000000000c");
        state = std::make_shared<db::AppState>(db::AppState{pool()});
        auto ctx = dispatch::testing::context_with(state);
        ctx->cloud_session.set(sessions);
        app =
            dispatch::testing::make_app(dispatch::testing::handler_of(&register_commands), {}, ctx);
    }
    Uuid space(const std::string& id) {
        auto u = *Uuid::parse(id);
        pool().execute(
            "insert into projects (id, workspace_id, name, slug) values ($1, $2, $3, $3)",
            {u, workspace, id.substr(34)});
        return u;
    }
    void page(const Uuid& in, const std::string& doc_id) {
        auto file = pool()
                        .query_one(
                            "insert into files (project_id, rel_path, content_hash) values "
                            "($1, $2, 'h') returning id",
                            {in, doc_id + ".md"})
                        .uuid("id");
        pool().execute(
            "insert into pages (file_id, project_id, doc_id, rel_path) values ($1, $2, $3, $4)",
            {file, in, doc_id, doc_id + ".md"});
    }
    void row(const Uuid& in, const std::string& key, int position, bool bookmarked,
             std::optional<int> fav = std::nullopt) {
        pool().execute(
            "insert into tree_order (project_id, item_key, position, bookmarked, fav_position) "
            "values ($1, $2, $3, $4, $5)",
            {in, key, static_cast<std::int32_t>(position), bookmarked,
             fav ? db::Param(static_cast<std::int32_t>(*fav)) : db::Param(std::nullopt)});
    }
    Keys favs(const Uuid& in) { return favorite_keys(pool(), in); }
    std::optional<int> fav_position(const Uuid& in, const std::string& key) {
        auto r = pool().query_one(
            "select fav_position from tree_order where project_id = $1 and item_key = $2",
            {in, key});
        if (r.is_null("fav_position")) return std::nullopt;
        return r.int32("fav_position");
    }
    json hydrate(const json& cloud_map, bool keep_local) {
        auto got = call(app, "favorites_hydrate",
                        json{{"cloud", cloud_map}, {"keepLocal", keep_local}}.dump());
        EXPECT_TRUE(got.ok) << got.body;
        return got.ok ? json::parse(got.body) : json();
    }
    // The favourites pushed per Space, from the fake's record.
    json pushed() { return json::parse(routes.record()).value("favorites", json::object()); }

    test::ScopedEnv env;
    fakes::FakeCloud fake;
    fakes::WikiPrefsRoutes routes{fake};
    std::shared_ptr<fakes::FakeSessions> sessions = std::make_shared<fakes::FakeSessions>();
    Uuid workspace, a, b, c;
    std::shared_ptr<db::AppState> state;
    shell::AppHandle app;
};

TEST_F(Favorites, PushSendsTheWholeListInOrder) {
    row(a, "doc:2", 0, true, 1);
    row(a, "doc:1", 5, true, 0);
    row(a, "dir:x", 1, true);
    row(a, "doc:3", 2, false, 2);
    EXPECT_EQ(call(app, "wiki_prefs_push_favorites", json{{"projectId", a.str()}}.dump()),
              ok("null"));
    auto req = fake.requests().back();
    EXPECT_EQ(req.method, "PUT");
    EXPECT_EQ(req.target, "/me/wiki-prefs/" + a.str() + "/favorites");
    EXPECT_EQ(json::parse(req.body), json({{"keys", {"doc:1", "doc:2", "dir:x"}}}));
    // An empty list empties the cloud's.
    EXPECT_EQ(call(app, "wiki_prefs_push_favorites", json{{"projectId", b.str()}}.dump()),
              ok("null"));
    EXPECT_EQ(json::parse(fake.requests().back().body), json({{"keys", json::array()}}));
    EXPECT_FALSE(call(app, "wiki_prefs_push_favorites", R"({"projectId": "nope"})").ok);
}

TEST_F(Favorites, EmptyCloudPushesEveryLocalListAndChangesNothing) {
    row(a, "doc:1", 0, true, 0);
    row(b, "file:x.pdf", 0, true);
    EXPECT_EQ(hydrate(json::object(), false), json::array());
    EXPECT_EQ(pushed(), json({{a.str(), {"doc:1"}}, {b.str(), {"file:x.pdf"}}}));
    EXPECT_EQ(favs(a), Keys{"doc:1"});
}

TEST_F(Favorites, CloudWinsWithoutKeepLocal) {
    row(a, "doc:old", 0, true, 0);
    row(a, "dir:d", 3, false);
    auto changed = hydrate({{a.str(), {"dir:d", "doc:n"}}, {"not-a-uuid", {"doc:z"}}}, false);
    EXPECT_EQ(changed, json({a.str()}));
    EXPECT_EQ(favs(a), (Keys{"dir:d", "doc:n"}));
    EXPECT_EQ(fav_position(a, "dir:d"), 0);
    EXPECT_EQ(fav_position(a, "doc:n"), 1);
    EXPECT_EQ(fav_position(a, "doc:old"), std::nullopt);
    // Same length as the cloud's list: nothing pushed; the bad key is neither written nor pushed.
    EXPECT_EQ(pushed(), json::object());
    // Again with the same map: nothing changes.
    EXPECT_EQ(hydrate({{a.str(), {"dir:d", "doc:n"}}}, false), json::array());
    // An empty cloud list clears the Space.
    EXPECT_EQ(hydrate({{a.str(), json::array()}}, false), json({a.str()}));
    EXPECT_EQ(favs(a), Keys{});
}

TEST_F(Favorites, KeepLocalAppendsAndPushesBack) {
    row(a, "doc:l1", 0, true, 4);
    row(a, "doc:l2", 1, true, 7);
    EXPECT_EQ(hydrate({{a.str(), json::array()}}, true), json::array());
    EXPECT_EQ(favs(a), (Keys{"doc:l1", "doc:l2"}));
    EXPECT_EQ(fav_position(a, "doc:l2"), 1);
    EXPECT_EQ(pushed(), json({{a.str(), {"doc:l1", "doc:l2"}}}));
    EXPECT_EQ(hydrate({{a.str(), {"doc:c"}}}, true), json({a.str()}));
    EXPECT_EQ(favs(a), (Keys{"doc:c", "doc:l1", "doc:l2"}));
}

TEST_F(Favorites, DocumentFavouritesMoveToTheirHome) {
    page(b, "inb");   // only in b
    page(a, "both");  // in a and b: stays in a
    page(b, "both");
    page(b, "two");  // in b and c: goes to b, the lower id
    page(c, "two");
    row(a, "doc:inb", 0, true, 0);
    row(b, "doc:mine", 0, true, 0);
    auto changed =
        hydrate({{a.str(), {"doc:inb", "doc:both", "doc:two", "doc:nowhere", "doc:both"}}}, false);
    EXPECT_EQ(changed, json({a.str(), b.str()}));
    // "doc:both" was written twice: the later place holds.
    EXPECT_EQ(favs(a), (Keys{"doc:nowhere", "doc:both"}));
    EXPECT_EQ(fav_position(a, "doc:both"), 2);
    EXPECT_EQ(favs(b), (Keys{"doc:mine", "doc:inb", "doc:two"}));
    EXPECT_EQ(fav_position(b, "doc:inb"), std::nullopt);
    // Both pushed: a's list got shorter than the cloud's, b took moved keys.
    EXPECT_EQ(pushed(), json({{a.str(), {"doc:nowhere", "doc:both"}},
                              {b.str(), {"doc:mine", "doc:inb", "doc:two"}}}));
}

TEST_F(Favorites, ACloudListForASpaceNotHereIsDroppedNotFatal) {
    const std::string gone = "00000000-0000-4000-8000-0000000000ff";
    auto changed = hydrate({{gone, {"doc:1"}}, {a.str(), {"doc:2"}}}, false);
    EXPECT_EQ(changed, json({a.str()}));
    EXPECT_EQ(favs(a), Keys{"doc:2"});
    EXPECT_FALSE(pushed().contains(gone));
}

TEST_F(Favorites, AFailedPushIsReportedAndTheOthersGoOn) {
    row(a, "doc:1", 0, true, 0);
    row(b, "doc:2", 0, true, 0);
    fake.on("PUT", "/me/wiki-prefs/" + a.str() + "/favorites",
            fakes::Answer::json(500, R"({"error":"down"})"));
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(hydrate(json::object(), false), json::array());
    auto err = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("wiki prefs: favorites of " + a.str() +
                       " not pushed: cloud /me/wiki-prefs/" + a.str() +
                       "/favorites returned 500 Internal Server Error: " + R"({"error":"down"})"),
              std::string::npos)
        << err;
    EXPECT_EQ(pushed(), json({{b.str(), {"doc:2"}}}));
}

}  // namespace
}  // namespace halvo::wiki_prefs
