// Preview tokens (reuse, life, capacity), preview URLs, the preview_token command and the
// halvo-preview handler with its scope rules for the app bridge.
#include <gtest/gtest.h>

#include "scheme_fixture.hpp"
#include "schemes/link_reporter.hpp"

using namespace halvo;
using namespace halvo::test;
using namespace std::chrono_literals;
using schemes::PreviewTokens;

namespace {

TEST(PreviewTokensStore, ReuseScopesAndLife) {
    ManualClock clock;
    PreviewTokens tokens(clock);
    auto p = Uuid::v4();
    auto t = tokens.issue(p, "reports");
    EXPECT_TRUE(schemes::is_preview_token(t));
    EXPECT_EQ(tokens.issue(p, "reports"), t);
    EXPECT_NE(tokens.issue(p, "other"), t);
    EXPECT_NE(tokens.issue(p, std::nullopt), tokens.issue(p, ""));
    EXPECT_EQ(tokens.size(), 4u);

    clock.advance(86'399s);
    auto e = tokens.resolve(t);
    ASSERT_TRUE(e);
    EXPECT_EQ(e->project, p);
    EXPECT_EQ(e->scope, "reports");
    clock.advance(86'400s);  // 86,400 s after the refresh
    EXPECT_FALSE(tokens.resolve(t));
    EXPECT_FALSE(tokens.resolve(t));
    // The others expired as well and are purged by the next issue.
    tokens.issue(p, "fresh");
    EXPECT_EQ(tokens.size(), 1u);
}

TEST(PreviewTokensStore, EvictsTheLeastRecentlyUsed) {
    ManualClock clock;
    PreviewTokens tokens(clock);
    std::vector<std::string> issued;
    for (int i = 0; i < 256; ++i) {
        issued.push_back(tokens.issue(Uuid::v4(), std::nullopt));
        clock.advance(1s);
    }
    EXPECT_EQ(tokens.size(), 256u);
    ASSERT_TRUE(tokens.resolve(issued[0]));  // now the most recent; issued[1] is the oldest
    clock.advance(1s);
    tokens.issue(Uuid::v4(), std::nullopt);
    EXPECT_EQ(tokens.size(), 256u);
    EXPECT_FALSE(tokens.resolve(issued[1]));
    EXPECT_TRUE(tokens.resolve(issued[0]));
    EXPECT_TRUE(tokens.resolve(issued[2]));
}

TEST(PreviewUrls, ParseTable) {
    const std::string tok(40, 'a');
    struct Case {
        std::string url;
        std::optional<std::string> token;
        std::vector<std::string> segments;
    };
    const std::vector<Case> cases = {
        {"halvo-preview://" + tok + "/reports/index.html", tok, {"reports", "index.html"}},
        {"halvo-preview://localhost/" + tok + "/reports/index.html",
         tok,
         {"reports", "index.html"}},
        {"halvo-preview://localhost/" + tok, tok, {}},
        {"halvo-preview:///" + tok + "/a%20b", tok, {"a b"}},
        {"halvo-preview://" + tok + "/x?q=1#f", tok, {"x"}},
        {"halvo-preview://" + std::string(39, 'a') + "/x", std::nullopt, {}},
        {"halvo-preview://" + std::string(41, 'a') + "/x", std::nullopt, {}},
        {"halvo-preview://" + std::string(39, 'a') + "A/x", std::nullopt, {}},
        {"halvo-preview://localhos1/" + tok + "/x", std::nullopt, {}},
        {"halvo-preview://" + tok + "/%FF", std::nullopt, {}},
    };
    for (const auto& c : cases) {
        auto got = schemes::parse_preview_url(c.url);
        ASSERT_EQ(got.has_value(), c.token.has_value()) << c.url;
        if (!got) continue;
        EXPECT_EQ(got->token, *c.token) << c.url;
        EXPECT_EQ(got->segments, c.segments) << c.url;
    }
    EXPECT_EQ(schemes::preview_scope("reports/q3/index.html"), "reports");
    EXPECT_EQ(schemes::preview_scope("index.html"), "");
}

class PreviewScheme : public SchemeFixture {
  protected:
    std::string url(const std::string& token, const std::string& rest) {
        return "halvo-preview://" + token + "/" + rest;
    }
};

TEST_F(PreviewScheme, CommandChecksTheSpace) {
    auto t =
        schemes::preview_token(*directory, *tokens, project, std::string("reports/q3/index.html"));
    EXPECT_EQ(tokens->resolve(t)->scope, "reports");
    EXPECT_EQ(schemes::preview_token(*directory, *tokens, project, std::string("reports/x.html")),
              t);
    EXPECT_EQ(
        tokens->resolve(schemes::preview_token(*directory, *tokens, project, std::nullopt))->scope,
        std::nullopt);
    try {
        schemes::preview_token(*directory, *tokens, Uuid::v4(), std::nullopt);
        FAIL();
    } catch (const Error& e) {
        EXPECT_EQ(e.display(), "project not found");
    }
    directory->at(project).access_lost = true;
    try {
        schemes::preview_token(*directory, *tokens, project, std::string("reports/q3/index.html"));
        FAIL();
    } catch (const Error& e) {
        EXPECT_EQ(e.display(), "this Space is no longer accessible from this device");
    }
}

TEST_F(PreviewScheme, ServesPagesWithThePreviewPolicy) {
    auto t = tokens->issue(project, "apps");
    auto page = fetch(url(t, "apps/board/index.html"));
    EXPECT_EQ(page.status, 200);
    EXPECT_EQ(header(page, "Content-Security-Policy"), schemes::kPreviewCsp);
    EXPECT_EQ(header(page, "Access-Control-Allow-Origin"), std::nullopt);
    EXPECT_EQ(page.body, "<!doctype html><html><head>" +
                             std::string(schemes::link_reporter_script()) + "</head></html>");
    // Any admitted file of the Space, not only the scope's.
    EXPECT_EQ(fetch(url(t, "docs/a.png")).body, "PNGDATA");
    EXPECT_EQ(fetch("halvo-preview://localhost/" + t + "/docs/a.png").body, "PNGDATA");
    EXPECT_EQ(fetch("halvo-preview://localhost/" + t).status, 403);  // no segments
    EXPECT_EQ(fetch(url(t, ".env")).status, 403);
    EXPECT_EQ(fetch(url(t, "docs/_kaddis/kaddis.js")).body, "runtime:kaddis.js");

    auto before = snapshot(vault.path());
    const std::string bad[] = {
        url(std::string(40, '0'), "docs/a.png"),  // not issued
        url(std::string(39, '0'), "docs/a.png"),  // malformed
        url(text::ascii_lower(t).substr(0, 39) + "G", "docs/a.png"),
        url(t, "docs/%FF"),
    };
    for (auto& u : bad) EXPECT_EQ(fetch(u).status, 404) << u;
    EXPECT_EQ(snapshot(vault.path()), before);

    // Expired: 404 and removed.
    clock.advance(86'400s);
    EXPECT_EQ(fetch(url(t, "docs/a.png")).status, 404);
    EXPECT_EQ(tokens->size(), 0u);
}

TEST_F(PreviewScheme, BridgeCallsOnlyInsideTheScope) {
    auto scoped = tokens->issue(project, "apps");
    auto unscoped = tokens->issue(project, std::nullopt);
    auto root = tokens->issue(project, "");
    EXPECT_EQ(fetch(url(scoped, "apps/board/_kaddis/api/state/get")).body,
              "{\"verb\":\"state/get\"}");
    ASSERT_EQ(bridge->calls.size(), 1u);
    EXPECT_EQ(bridge->calls[0],
              (std::vector<std::string>{"apps", "board", "_kaddis", "api", "state", "get"}));
    for (auto& u :
         {url(scoped, "other/_kaddis/api/state/get"), url(scoped, "_kaddis/api/state/get"),
          url(scoped, "apps/_kaddis"), url(unscoped, "apps/board/_kaddis/api/state/get"),
          url(root, "apps/board/_kaddis/api/state/get")})
        EXPECT_EQ(fetch(u).status, 404) << u;
    EXPECT_EQ(bridge->calls.size(), 1u);
}

// The bridge and the runtime receive only paths that pass the segment rules: a traversal, an
// encoded separator or a hidden name after `_kaddis` never reaches them.
TEST_F(PreviewScheme, BridgePathsPassTheSegmentRules) {
    auto scoped = tokens->issue(project, "apps");
    for (auto& u : {url(scoped, "apps/board/_kaddis/api/fs/read/..%2F..%2F.git%2Fconfig"),
                    url(scoped, "apps/board/_kaddis/api/fs/read/%2E%2E/%2E%2E/.git/config"),
                    url(scoped, "apps/board/_kaddis/api/fs/read/.env"),
                    url(scoped, "apps/board/_kaddis/api/fs/read/a%5Cb"),
                    url(scoped, "apps/board/_kaddis/..%2F..%2Fsecret.js")})
        EXPECT_EQ(fetch(u).status, 403) << u;
    EXPECT_TRUE(bridge->calls.empty());
    // A desk app of the personal Space still reaches the bridge from its hidden folder.
    directory->at(project).space_kind = "personal";
    auto desk = tokens->issue(project, ".agents");
    EXPECT_EQ(fetch(url(desk, ".agents/orb/apps/x/_kaddis/api/state/get")).status, 200);
    EXPECT_EQ(bridge->calls.size(), 1u);
}

TEST_F(PreviewScheme, DeskAppsOnlyInThePersonalSpace) {
    auto t = tokens->issue(project, std::nullopt);
    EXPECT_EQ(fetch(url(t, ".agents/orb/apps/x/index.html")).status, 403);
    directory->at(project).space_kind = "personal";
    EXPECT_EQ(fetch(url(t, ".agents/orb/apps/x/index.html")).status, 200);
    // The local-only rules still apply under the desk-app folder.
    EXPECT_EQ(fetch(url(t, ".agents/orb/apps/x/state.json")).status, 403);
    EXPECT_EQ(
        fetch("halvo-file://localhost/" + project.str() + "/.agents/orb/apps/x/index.html").status,
        403);
}

TEST_F(PreviewScheme, TokensDoNotSurviveARestart) {
    auto t = tokens->issue(project, std::nullopt);
    shell::Builder b;
    b.register_scheme(schemes::kPreviewScheme, schemes::preview_scheme_handler);
    auto ctx = std::make_shared<context::AppContext>();
    b.context(ctx);
    auto restarted = b.build(shell::make_headless_backend());
    ctx->scheme_services.set(
        std::make_shared<schemes::SchemeServices>(schemes::SchemeServices{directory, bridge}));
    ctx->preview_tokens.set(std::make_shared<PreviewTokens>());
    shell::SchemeResponse got;
    restarted.fetch({.url = url(t, "docs/a.png")},
                    [&](shell::SchemeResponse r) { got = std::move(r); });
    EXPECT_EQ(got.status, 404);
}

}  // namespace
