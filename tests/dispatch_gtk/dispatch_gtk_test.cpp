// Commands called from a page in a real WebKitGTK window through the bridge, answered by the
// dispatcher: results resolve the page's promise, every failure text rejects it.
#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <nlohmann/json.hpp>
#include <thread>

#include "context/app_context.hpp"
#include "engines/commands.hpp"
#include "focus/focus.hpp"
#include "shell/backend.hpp"
#include "shell_commands/commands.hpp"
#include "support/test_support.hpp"

using namespace halvo;
using namespace halvo::shell;
using nlohmann::json;

namespace {

constexpr const char* kPage = R"HTML(<!doctype html><html><body><script>
const H = window.__HALVO__;
const settle = (p) => p.then((v) => ({ ok: v }), (e) => ({ err: e }));
(async () => {
  const out = {};
  out.greet = await settle(H.invoke('greet', { name: 'Ana', extra: [1] }));
  out.unknown = await settle(H.invoke('Greet', { name: 'Ana' }));
  out.missing = await settle(H.invoke('set_ui_locale', {}));
  out.wrongType = await settle(H.invoke('set_ui_locale', { locale: 5 }));
  out.bytes = await settle(H.invoke('greet', new Uint8Array([1, 2, 3])));
  out.focus = await settle(H.invoke('ui_set_focus', { snapshot: { section: 'wiki', docRelPath: 'a.md' } }));
  out.focusBad = await settle(H.invoke('ui_set_focus', { snapshot: { docRelPath: 'a.md' } }));
  out.notAvailable = await settle(H.invoke('publication_status', {}));
  const both = await Promise.all([settle(H.invoke('engines_overview', {})), settle(H.invoke('engines_overview', {}))]);
  out.overlap = both.map((r) => (r.ok ? r.ok.length : r.err));
  await H.invoke('report', out);
})().catch((e) => H.invoke('report', { pageError: String(e) }));
</script></body></html>)HTML";

}  // namespace

TEST(DispatchGtk, PageCallsReachTheDispatcherAndGetTheirAnswers) {
    test::TempDir dir("halvo-dispatch-gtk");
    test::ScopedEnv env{{"NO_AT_BRIDGE", "1"},
                        {"XDG_CACHE_HOME", (dir.path() / "cache").string()},
                        {"XDG_DATA_HOME", (dir.path() / "data").string()},
                        {"XDG_CONFIG_HOME", (dir.path() / "config").string()}};
    auto backend = make_gtk_backend_if_available();
    if (!backend) GTEST_SKIP() << "no display";

    auto focus_store = std::make_shared<focus::FocusStore>();
    auto focus_context = std::make_shared<context::AppContext>();
    focus_context->focus.set(focus_store);
    std::mutex mu;
    std::optional<json> report;
    auto dispatcher = [] {
        dispatch::Registry registry;
        shell_commands::register_commands(registry);
        engines::register_commands(registry);
        return dispatch::make_invoke_handler(registry.freeze());
    }();
    Builder b;
    b.window({.label = "main", .visible = false})
        .assets([](const std::string& path) -> std::optional<Asset> {
            if (path == "index.html") return Asset{"text/html", kPage};
            return std::nullopt;
        })
        .context(focus_context)
        .invoke_handler([&](const AppHandle& app, InvokeRequest req, InvokeResponder responder) {
            if (req.command != "report")
                return dispatcher(app, std::move(req), std::move(responder));
            {
                std::lock_guard lk(mu);
                report = json::parse(req.payload, nullptr, false);
            }
            responder.resolve("null");
            app.request_exit(0);
        });
    auto app = b.build(std::move(backend));

    std::condition_variable cv;
    bool done = false;
    std::thread watchdog([&] {
        std::unique_lock lk(mu);
        if (!cv.wait_for(lk, std::chrono::seconds(90), [&] { return done; })) app.request_exit(99);
    });
    int code = run(app, {});
    {
        std::lock_guard lk(mu);
        done = true;
    }
    cv.notify_all();
    watchdog.join();
    ASSERT_EQ(code, 0) << "timed out";
    ASSERT_TRUE(report);
    const json& r = *report;
    ASSERT_FALSE(r.contains("pageError")) << r.dump();
    EXPECT_EQ(r["greet"], json({{"ok", "Hello, Ana! You've been greeted from Halvo!"}}));
    EXPECT_EQ(r["unknown"], json({{"err", "Command Greet not found"}}));
    EXPECT_EQ(r["missing"], json({{"err", "command set_ui_locale missing required key locale"}}));
    EXPECT_EQ(r["wrongType"], json({{"err",
                                     "invalid args `locale` for command `set_ui_locale`: invalid "
                                     "type: integer `5`, expected "
                                     "a string"}}));
    EXPECT_EQ(r["bytes"], json({{"err",
                                 "command greet expected a value for key name but the IPC call "
                                 "used a bytes payload"}}));
    EXPECT_EQ(r["focus"], json({{"ok", nullptr}}));
    EXPECT_EQ(
        r["focusBad"],
        json({{"err",
               "invalid args `snapshot` for command `ui_set_focus`: missing field `section`"}}));
    EXPECT_EQ(r["notAvailable"],
              json({{"err", "publication_status: not available in this build"}}));
    EXPECT_EQ(r["overlap"], json::array({2, 2}));
    EXPECT_EQ(focus_store->get("main")->doc_rel_path, "a.md");
}
