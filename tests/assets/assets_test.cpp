// The asset store over a pack made by the front end's packer from a small fixture: every key found
// at its own slot, requests answered through the fallback chain, types, and the pages' policies.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "assets/asset_store.hpp"
#include "assets/serve.hpp"
#include "core/error.hpp"
#include "core/text.hpp"

using namespace halvo::assets;

namespace {

std::string read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

const std::string& fixture_pack() {
    static const std::string pack = read_file(HALVO_ASSET_FIXTURE_DIR "/fixture.pack");
    return pack;
}

const AssetStore& fixture() {
    static const AssetStore store = AssetStore::from_pack(fixture_pack());
    return store;
}

constexpr const char* kPolicy =
    "default-src 'self'; script-src 'self' blob:; style-src 'self' 'unsafe-inline'";

std::vector<std::string> sources_of(const std::string& policy, const std::string& directive) {
    for (auto& part : halvo::text::split(policy, ';')) {
        auto words = halvo::text::split(std::string(halvo::text::trim(part)), ' ');
        if (!words.empty() && words[0] == directive) return {words.begin() + 1, words.end()};
    }
    return {};
}

}  // namespace

TEST(AssetStore, EveryFileIsFoundAtItsOwnSlotAndDecodesToItsBytes) {
    const auto& store = fixture();
    ASSERT_EQ(store.file_count(), 8u);
    for (auto& [key, stored] : store.iterate_assets()) {
        auto bytes = store.lookup_asset(key);
        ASSERT_TRUE(bytes) << key;
        EXPECT_EQ(*bytes, read_file(HALVO_ASSET_FIXTURE_DIR "/fixture" + std::string(key))) << key;
        EXPECT_EQ(brotli_decode(stored), bytes) << key;
    }
    EXPECT_FALSE(store.lookup_asset("/INDEX.HTML"));
    EXPECT_FALSE(store.lookup_asset("/assets"));
    EXPECT_FALSE(store.lookup_asset(""));
}

TEST(AssetStore, PageHashesAreThePagesOwnInlineScriptsFollowedByEveryScript) {
    const auto& store = fixture();
    auto main = store.page_csp_hashes("/index.html");
    ASSERT_EQ(main.size(), 3u);  // the inline theme script, then the two script files
    for (auto& h : main) {
        EXPECT_EQ(h.kind, CspHashSource::Kind::script);
        EXPECT_EQ(h.source.size(), 53u) << h.source;
        EXPECT_EQ(h.source.rfind("'sha256-", 0), 0u);
    }
    EXPECT_EQ(store.page_csp_hashes("/src/circles/hud/index.html").size(), 2u);
    EXPECT_EQ(store.page_csp_hashes("/assets/main-AbCd1234.js").size(), 2u);
}

TEST(AssetStore, MalformedPacksAreRefusedAndBrokenStreamsReadAsAbsent) {
    EXPECT_THROW(AssetStore::from_pack("not a pack"), halvo::Error);
    std::string truncated = fixture_pack().substr(0, fixture_pack().size() - 1);
    EXPECT_THROW(AssetStore::from_pack(truncated), halvo::Error);
    std::string bad_version = fixture_pack();
    bad_version[8] = 2;
    EXPECT_THROW(AssetStore::from_pack(bad_version), halvo::Error);

    auto stored = fixture().iterate_assets().front().second;
    EXPECT_FALSE(brotli_decode(stored.substr(0, stored.size() / 2)));
    EXPECT_FALSE(brotli_decode("\xff\xff\xff\xff garbage"));
    EXPECT_FALSE(brotli_decode(""));
}

TEST(AssetStore, TheEmbeddedPackHasAMainPage) {
    const auto& store = AssetStore::embedded();
    auto page = store.lookup_asset("/index.html");
    ASSERT_TRUE(page);
    EXPECT_NE(page->find("<title>Kaddis</title>"), std::string::npos);
}

TEST(AssetServe, RequestsFollowTheFallbackChain) {
    struct Case {
        const char* path;
        const char* key;
    } cases[] = {
        {"/", "/index.html"},
        {"", "/index.html"},
        {"/index.html", "/index.html"},
        {"/src/circles/hud/", "/src/circles/hud/index.html"},
        {"/src/circles/hud", "/src/circles/hud/index.html"},
        {"/src%2Fcircles%2Fhud%2Findex.html", "/src/circles/hud/index.html"},
        {"/no/such/page", "/index.html"},
        {"/INDEX.HTML", "/index.html"},
        {"/assets/main-AbCd1234.js", "/assets/main-AbCd1234.js"},
        {"/%ff%fe", "/index.html"},
    };
    for (auto& c : cases) {
        std::vector<std::string> debug;
        auto a = serve_asset(fixture(), c.path, kPolicy,
                             [&](const std::string& l) { debug.push_back(l); });
        ASSERT_TRUE(a) << c.path;
        EXPECT_EQ(a->key, c.key) << c.path;
        if (a->key == "/index.html" && std::string(c.path).size() > 1 &&
            std::string(c.path) != "/index.html") {
            EXPECT_FALSE(debug.empty()) << "each fallback is written to the debug log: " << c.path;
        }
    }
    EXPECT_EQ(candidate_keys("/src/circles/ring/"),
              (std::vector<std::string>{"/src/circles/ring", "/src/circles/ring.html",
                                        "/src/circles/ring/index.html", "/index.html"}));
}

TEST(AssetServe, TypesComeFromSignaturesThenExtensionsAndUnknownIsPlainText) {
    struct Case {
        const char* path;
        const char* type;
    } cases[] = {
        {"/index.html", "text/html"},
        {"/assets/main-AbCd1234.js", "text/javascript"},
        {"/assets/inter-latin-wght-normal-Q1w2E3r4.woff2", "application/font-woff"},
        {"/favicon.png", "image/png"},
        // Unknown extensions are plain text, never HTML without a policy.
        {"/sounds/CREDITS.md", "text/plain"},
        {"/assets/data-00000000.xyz", "text/plain"},
    };
    for (auto& c : cases) {
        auto a = serve_asset(fixture(), c.path, kPolicy);
        ASSERT_TRUE(a) << c.path;
        EXPECT_EQ(a->content_type, c.type) << c.path;
        EXPECT_EQ(a->content_security_policy.has_value(), std::string(c.type) == "text/html")
            << c.path;
    }
    EXPECT_EQ(content_type_for("/a.svg", "\x89PNG\r\n\x1a\n"), "image/svg+xml");
    EXPECT_EQ(content_type_for("/a.css", "body{}"), "text/css");
    EXPECT_EQ(content_type_for("/a.json", "{}"), "application/json");
    EXPECT_EQ(content_type_for("/noext", "x"), "text/plain");
}

TEST(AssetServe, PagesCarryTheirHashesInScriptSrcAndStyleSrcStaysAsConfigured) {
    auto main = serve_asset(fixture(), "/", kPolicy);
    ASSERT_TRUE(main && main->content_security_policy);
    auto script = sources_of(*main->content_security_policy, "script-src");
    ASSERT_EQ(script.size(), 5u);  // 'self', blob:, two script files, the inline script
    EXPECT_EQ(script[0], "'self'");
    EXPECT_EQ(script[1], "blob:");
    EXPECT_EQ(sources_of(*main->content_security_policy, "style-src"),
              (std::vector<std::string>{"'self'", "'unsafe-inline'"}));

    auto hud = serve_asset(fixture(), "/src/circles/hud/", kPolicy);
    EXPECT_EQ(sources_of(*hud->content_security_policy, "script-src").size(), 4u);
    // A page reached by fallback carries the main page's policy.
    auto missing = serve_asset(fixture(), "/nowhere", kPolicy);
    EXPECT_EQ(missing->content_security_policy, main->content_security_policy);
}

TEST(AssetServe, NoncePlaceholdersBecomeFreshNoncesAdmittedByScriptSrc) {
    std::vector<CspHashSource> none;
    auto policy = page_policy("default-src 'self'; style-src 'unsafe-inline'", none, {"123"});
    EXPECT_EQ(policy,
              "default-src 'self'; style-src 'unsafe-inline'; script-src 'self' 'nonce-123'");
    EXPECT_EQ(page_policy("default-src 'self'", none, {}), "default-src 'self'");
}
