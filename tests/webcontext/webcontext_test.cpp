// The application configuration's policies and settings, and the window capabilities: the access
// table, admission by window label and origin, and the opener's scopes.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "core/error.hpp"
#include "webcontext/capability.hpp"
#include "webcontext/config.hpp"

using namespace halvo::webcontext;

namespace {
const HostSettings kHosts{"https://cloud.test", "https://staging.test"};
}

TEST(Config, ThePoliciesAreTheDirectivesInTheirOrder) {
    const std::string files =
        "asset: http://asset.localhost halvo-file: http://halvo-file.localhost";
    const std::string prod =
        "default-src 'self'; script-src 'self' blob:; style-src 'self' 'unsafe-inline'; img-src "
        "'self' " +
        files + " data: blob: https: http:; media-src 'self' " + files +
        " data: blob:; font-src 'self' data:; connect-src 'self' ipc: http://ipc.localhost " +
        files +
        " blob: https://cloud.test wss://cloud.test https://staging.test wss://staging.test; "
        "frame-src halvo-preview: "
        "http://halvo-preview.localhost; worker-src 'self'; object-src 'none'; base-uri 'self'; "
        "form-action 'none'; "
        "frame-ancestors 'none'";
    EXPECT_EQ(content_security_policy(kHosts, false), prod);
    auto dev = content_security_policy(kHosts, true);
    EXPECT_NE(dev.find("blob: http://localhost:* ws://localhost:* https://cloud.test"),
              std::string::npos);
    EXPECT_EQ(prod.find("localhost:*"), std::string::npos);
}

TEST(Config, IdentityWindowAndFacilitySettings) {
    auto c = build_config(kHosts);
    EXPECT_EQ(c.product_name, "Kaddis");
    EXPECT_EQ(c.identifier, "ai.halvo.desktop");
    EXPECT_EQ(c.description, "Halvo \u2014 local-first desktop app");
    EXPECT_EQ(c.main_window.label, "main");
    EXPECT_EQ(c.main_window.width, 1100.0);
    EXPECT_EQ(c.main_window.height, 720.0);
    EXPECT_FALSE(c.main_window.drag_drop_enabled);
    EXPECT_EQ(c.dev_url, "http://localhost:1420/");
    EXPECT_EQ(c.asset_scope.front(), "$HOME/Halvo/**");
    EXPECT_EQ(c.asset_scope.size(), 4u);
    EXPECT_EQ(c.plugins.size(), 2u);
    auto updater = nlohmann::json::parse(c.plugins.at("updater"));
    EXPECT_EQ(updater["endpoints"],
              nlohmann::json::array({"https://cloud.test/releases/latest.json"}));
    EXPECT_EQ(nlohmann::json::parse(c.plugins.at("deep-link"))["desktop"]["schemes"],
              nlohmann::json::array({"halvo"}));
    EXPECT_EQ(package_info(c).version, (SemVer{0, 5, 9}));
    for (const char* bad : {"0.5", "0.5.9.1", "a.b.c", "01.2.3", "", "1..2"})
        EXPECT_THROW(parse_semver(bad), halvo::Error) << bad;
}

TEST(Capability, TheAccessTableHoldsItsOperationsAndEntries) {
    auto a = build_command_access();
    std::size_t entries = 0;
    for (auto& [op, list] : a.allowed) entries += list.size();
    EXPECT_EQ(a.allowed.size(), 130u);
    EXPECT_EQ(entries, 502u);
    EXPECT_TRUE(a.denied.empty());
    EXPECT_EQ(a.command_scopes.size(), 2u);
    EXPECT_EQ(a.global_scopes.count("opener"), 1u);
    EXPECT_FALSE(a.app_manifest);
    auto& reveal = a.allowed.at("opener|reveal_item_in_dir");
    ASSERT_EQ(reveal.size(), 2u);
    EXPECT_FALSE(reveal[0].scope_id);
    EXPECT_EQ(reveal[1].scope_id, 2u);
}

TEST(Capability, WindowsAreAdmittedByTheirLabelAlone) {
    auto a = build_command_access();
    auto ok = [&](const char* op, const char* label) {
        return admit(a, op, Caller{label, label}).admitted;
    };
    struct Case {
        const char* op;
        const char* label;
        bool admitted;
    } cases[] = {
        {"clipboard|read_text", "doc-", true},
        {"clipboard|read_text", "docs", false},
        {"window|title", "Main", false},
        {"window|title", "circle_ring", true},
        {"window|start_dragging", "circle_ring", false},
        {"window|set_size", "circle_ring", false},
        {"window|set_size", "meeting_notify", true},
        {"window|start_dragging", "meeting_notify", false},
        {"window|start_dragging", "meeting_float", true},
        {"window|set_size", "meeting_float", false},
        {"window|set_size", "circle_hud", true},
        {"window|start_dragging", "circle_hud", true},
        {"window|set_size", "main", false},
        {"window|close", "main", false},
        {"window|hide", "main", false},
        {"window|minimize", "main", false},
        {"window|start_dragging", "main", true},
        {"process|restart", "main", true},
        {"process|restart", "chat-dm-42", true},
        {"process|restart", "meeting_float", false},
        {"process|exit", "main", false},
        {"webview|create_webview_window", "chat-dm-42", true},
        {"clipboard|write_text", "chat-dm-42", true},
        {"opener|open_url", "tab-doc-0a1b2c3d", true},
        {"log|log", "main", false},
        {"log|log", "circle_hud", false},
    };
    for (auto& c : cases) EXPECT_EQ(ok(c.op, c.label), c.admitted) << c.op << " from " << c.label;
}

TEST(Capability, ApplicationCommandsPassFromOwnPagesOnly) {
    auto a = build_command_access();
    auto local = admit(a, "list_docs", Caller{"main", "main"});
    EXPECT_TRUE(local.admitted);
    auto unknown_window = admit(a, "list_docs", Caller{"whatever", "whatever"});
    EXPECT_TRUE(unknown_window.admitted);
    auto remote = admit(a, "list_docs", Caller{"main", "main", false, "https://elsewhere.test/"});
    EXPECT_FALSE(remote.admitted);
    EXPECT_EQ(remote.error, "Command list_docs not allowed by ACL");
    auto remote_op =
        admit(a, "window|title", Caller{"main", "main", false, "https://elsewhere.test/"});
    EXPECT_EQ(remote_op.error, "Command window|title not allowed by ACL");
}

TEST(Capability, TheOpenerKeepsToItsScopes) {
    auto a = build_command_access();
    for (const char* url : {"mailto:a@b.test", "tel:+123", "http://x.test/a?b", "https://x.test/"})
        EXPECT_FALSE(check_open_url(a, url)) << url;
    for (const char* url :
         {"file:///etc/passwd", "ftp://x.test/", "halvo://open", "javascript:alert(1)"})
        EXPECT_EQ(check_open_url(a, url), std::string("Not allowed to open url ") + url);

    auto admitted = admit(a, "opener|open_path", Caller{"main", "main"});
    ASSERT_TRUE(admitted.admitted);
    const std::string home = "/home/ana";
    for (const char* p :
         {"/home/ana/Halvo/a.md", "/home/ana/Halvo/deep/er/x.png", "/home/ana/Kaddis-dev/x"})
        EXPECT_FALSE(check_open_path(a, admitted, p, home)) << p;
    for (const char* p : {"/home/ana/Documents/a.md", "/home/ana/HalvoX/a",
                          "/home/ana/Halvo/../.ssh/id", "relative/Halvo/a", "/home/bob/Halvo/a"})
        EXPECT_EQ(check_open_path(a, admitted, p, home),
                  std::string("Not allowed to open path ") + p);
    EXPECT_EQ(check_open_path(a, admitted, "/tmp/x", home, std::string("gedit")),
              "Not allowed to open path /tmp/x with gedit");
}

TEST(Capability, LabelPatternsMatchTheWholeLabel) {
    EXPECT_TRUE(label_matches("doc-*", "doc-"));
    EXPECT_TRUE(label_matches("doc-*", "doc-abc"));
    EXPECT_FALSE(label_matches("doc-*", "xdoc-abc"));
    EXPECT_TRUE(label_matches("main", "main"));
    EXPECT_FALSE(label_matches("main", "main2"));
    EXPECT_FALSE(label_matches("main", "mai"));
}
