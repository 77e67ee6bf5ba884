// halvo-file: the edge-case table of requests (status and body), the headers of served files, the
// local-only and size rules, and the reserved runtime segment.
#include <gtest/gtest.h>

#include "scheme_fixture.hpp"
#include "schemes/local_only.hpp"

using namespace halvo;
using namespace halvo::test;
using schemes::kFileCsp;

namespace {

class FileScheme : public SchemeFixture {
  protected:
    std::string base() const { return "halvo-file://localhost/" + project.str(); }
};

TEST_F(FileScheme, EdgeCaseTable) {
    struct Case {
        std::string path;  // after the project id
        int status;
        std::string body;
    };
    const std::vector<Case> cases = {
        {"/docs/a.png", 200, "PNGDATA"},
        {"//docs///a.png/", 200, "PNGDATA"},
        {"/docs/%61.png", 200, "PNGDATA"},
        {"/docs/%FF.png", 404, ""},    // not UTF-8 once decoded
        {"/docs/a%2Fb.png", 403, ""},  // encoded slash stays inside its segment
        {"/docs%2Fa.png", 403, ""},
        {"/docs%5Ca.png", 403, ""},  // encoded backslash
        {"/%2E%2E/outside/secret.txt", 403, ""},
        {"/docs/../../outside/secret.txt", 403, ""},
        {"/docs/./a.png", 403, ""},
        {"/docs/a.png%00.txt", 403, ""},  // NUL would cut the path short
        {"", 403, ""},
        {"/", 403, ""},
        {"/.git/config", 403, ""},
        {"/.halvo/project.json", 403, ""},
        {"/.env", 403, ""},
        {"/channels/x.png", 403, ""},
        {"/docs/channels/x.png", 200, "CHAN"},
        {"/out.txt", 403, ""},  // link out of the Space
        {"/outdir/secret.txt", 403, ""},
        {"/in-link.png", 200, "PNGDATA"},  // link inside, judged by its target
        {"/hidden-link.txt", 403, ""},     // link to a hidden file
        {"/missing.png", 403, ""},
        {"/docs/sub", 404, ""},  // a folder
        {"/.agents/orb/apps/x/index.html", 403, ""},
        {"/_kaddis", 404, ""},
        {"/_kaddis/api/ping", 404, ""},
        {"/docs/_kaddis/api/state/get", 404, ""},
        {"/docs/_kaddis/kaddis.js", 200, "runtime:kaddis.js"},  // the runtime wins over the disk
        {"/video.mp4", 403, ""},  // 30 MiB in a Space not on the own cloud
        {"/big.MD", 403, ""},
        {"/huge.mp4", 403, ""},  // over 1 GiB: local-only
    };
    auto before = snapshot(vault.path());
    for (const auto& c : cases) {
        auto r = fetch(base() + c.path);
        EXPECT_EQ(r.status, c.status) << c.path;
        EXPECT_EQ(r.body, c.body) << c.path;
        EXPECT_EQ(header(r, "Access-Control-Allow-Origin"), shell::kAppOrigin) << c.path;
        if (c.status != 200) {
            EXPECT_EQ(r.headers.size(), 1u) << c.path;
        }
    }
    EXPECT_EQ(snapshot(vault.path()), before);
    EXPECT_TRUE(bridge->calls.empty());
}

TEST_F(FileScheme, ProjectIdFormsAndUnknownSpaces) {
    for (auto id : {project.simple(), project.braced(), project.urn(), project.hyphenated()})
        EXPECT_EQ(fetch("halvo-file://localhost/" + id + "/docs/a.png").status, 200) << id;
    auto r = fetch("halvo-file://localhost/not-a-uuid/docs/a.png");
    EXPECT_EQ(r.status, 404);
    EXPECT_EQ(header(r, "Access-Control-Allow-Origin"), shell::kAppOrigin);
    EXPECT_EQ(fetch("halvo-file://localhost/" + Uuid::v4().str() + "/docs/a.png").status, 404);
    // The segment is not percent-decoded.
    auto encoded = project.str();
    encoded.replace(0, 1, "%" + text::hex_lower(encoded.data(), 1));
    EXPECT_EQ(fetch("halvo-file://localhost/" + encoded + "/docs/a.png").status, 404);
    // A Space folder that is gone.
    auto other = Uuid::v4();
    directory->add(other, {.root = (vault.path() / "gone").string()});
    EXPECT_EQ(fetch("halvo-file://localhost/" + other.str() + "/docs/a.png").status, 403);
}

TEST_F(FileScheme, HeadersByContentType) {
    auto png = fetch(base() + "/docs/a.png");
    EXPECT_EQ(png.headers, (std::vector<std::pair<std::string, std::string>>{
                               {"Content-Type", "image/png"},
                               {"X-Content-Type-Options", "nosniff"},
                               {"Access-Control-Allow-Origin", shell::kAppOrigin}}));
    auto svg = fetch(base() + "/docs/pic.svg");
    EXPECT_EQ(header(svg, "Content-Security-Policy"), kFileCsp);
    auto html = fetch(base() + "/docs/page.html");
    EXPECT_EQ(header(html, "Content-Type"), "text/html; charset=utf-8");
    EXPECT_EQ(header(html, "Content-Security-Policy"), kFileCsp);
    EXPECT_EQ(html.body,
              "<html><head><title>t</title></head><body>x</body></html>");  // inert, no script
    EXPECT_EQ(std::string(schemes::kPreviewCsp).size(), 298u);
}

TEST_F(FileScheme, SizeAndIndexRules) {
    auto& p = directory->at(project);
    p.own_cloud = true;
    EXPECT_EQ(fetch(base() + "/video.mp4").status, 200);
    EXPECT_EQ(fetch(base() + "/video.mp4").body.size(), 30u << 20);
    EXPECT_EQ(fetch(base() + "/huge.mp4").status, 403);
    p.local_only["video.mp4"] = true;
    EXPECT_EQ(fetch(base() + "/video.mp4").status, 403);
    p.local_only["video.mp4"] = false;
    EXPECT_EQ(fetch(base() + "/video.mp4").status, 200);
    // The requested spelling is looked up as well as the canonical one.
    p.local_only["in-link.png"] = true;
    EXPECT_EQ(fetch(base() + "/in-link.png").status, 403);
    EXPECT_EQ(fetch(base() + "/docs/a.png").status, 200);
    p.local_only["docs/a.png"] = true;
    EXPECT_EQ(fetch(base() + "/docs/a.png").status, 403);
    p.fail_index = true;
    EXPECT_EQ(fetch(base() + "/docs/notes.md").status, 403);
    p.fail_index = false;
    p.fail_remote = true;
    EXPECT_EQ(fetch(base() + "/docs/notes.md").status, 403);
}

TEST(FileSchemeRules, HiddenPathPolicy) {
    struct Case {
        std::vector<std::string> segments;
        bool desk;
        bool allowed;
    };
    const std::vector<Case> cases = {
        {{}, false, false},
        {{"a.png"}, false, true},
        {{".env"}, false, false},
        {{"docs", ".git", "x"}, false, false},
        {{"channels", "x.png"}, false, false},
        {{"docs", "channels", "x.png"}, false, true},
        {{".agents", "orb", "apps", "x", "index.html"}, false, false},
        {{".agents", "orb", "apps", "x", "index.html"}, true, true},
        {{".agents", "orb", "apps", ".x"}, true, false},
        {{".agents", "orb", "apps"}, true, false},
        {{".agents", "orb", "apps", "channels"}, true, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(schemes::segments_allowed(c.segments, c.desk), c.allowed)
            << text::join(c.segments, "/");
    EXPECT_EQ(schemes::index_lookup_keys("a/b", "a/b"), (std::vector<std::string>{"a/b"}));
    EXPECT_EQ(schemes::index_lookup_keys("L.png", "a/b.png"),
              (std::vector<std::string>{"a/b.png", "L.png"}));
}

TEST(FileSchemeRules, LocalOnlyReasonsAndContentTypes) {
    using schemes::local_only_reason;
    EXPECT_EQ(local_only_reason("a.md", 26'214'400), std::nullopt);
    EXPECT_EQ(local_only_reason("a.md", 26'214'401), "oversize");
    EXPECT_EQ(local_only_reason("a.MD", 26'214'401), std::nullopt);
    EXPECT_EQ(local_only_reason("a.bin", 1'073'741'825), "oversize");
    EXPECT_EQ(local_only_reason("x/.env", 1), "secret");
    EXPECT_EQ(local_only_reason(".env.local", 1), "secret");
    EXPECT_EQ(local_only_reason(".envrc", 1), std::nullopt);
    EXPECT_EQ(local_only_reason("work/.agents/blob.bin", 1), "agent-data");
    EXPECT_EQ(local_only_reason(".agents/apps/board/index.html", 1), std::nullopt);
    EXPECT_EQ(local_only_reason(".agents/notes/plan.md", 1), std::nullopt);
    EXPECT_EQ(local_only_reason("channels", 1), "derived");
    EXPECT_EQ(local_only_reason("channels/a/b.json", 1), "derived");
    EXPECT_EQ(local_only_reason("docs/channels/a", 1), std::nullopt);
    EXPECT_TRUE(schemes::is_agent_data_path(".agents"));
    EXPECT_FALSE(schemes::is_agent_data_path(".Agents/x.json"));

    using schemes::content_type_for_path;
    EXPECT_EQ(content_type_for_path("/a/B.PNG"), "image/png");
    EXPECT_EQ(content_type_for_path("x.HTM"), "text/html; charset=utf-8");
    EXPECT_EQ(content_type_for_path("x.mjs"), "text/javascript; charset=utf-8");
    EXPECT_EQ(content_type_for_path("x.svg"), "image/svg+xml");
    EXPECT_EQ(content_type_for_path("README"), "application/octet-stream");
    EXPECT_EQ(content_type_for_path("x.\xff"), "application/octet-stream");
}

}  // namespace
