// The GTK shell in a real WebKitGTK window: pages from the app origin, scheme fetches, commands and
// events through the bridge, iframes and other origins kept away from commands, refused navigation.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "shell/backend.hpp"
#include "support/test_support.hpp"

using namespace halvo::shell;
using nlohmann::json;

namespace {

struct Call {
    std::string command;
    json args;
    std::string label;
};

// Records what reaches the shell; shared between the main thread and responders.
struct Log {
    std::mutex mu;
    std::vector<Call> calls;
    std::vector<std::string> loads;
    std::vector<std::string> navigations;
    std::vector<std::string> scheme_requests;
    std::vector<std::string> run_events;

    void add_call(const InvokeRequest& req) {
        std::lock_guard lk(mu);
        calls.push_back({req.command, json::parse(req.payload, nullptr, false), req.window_label});
    }
    std::vector<Call> calls_of(const std::string& command) {
        std::lock_guard lk(mu);
        std::vector<Call> out;
        for (auto& c : calls)
            if (c.command == command) out.push_back(c);
        return out;
    }
};

class GtkShell : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        // WebKit's caches and data go to this run's own folder; set before GTK and WebKit start.
        dir_ = new halvo::test::TempDir("halvo-gtk-shell");
        setenv("NO_AT_BRIDGE", "1", 1);
        setenv("XDG_CACHE_HOME", (dir_->path() / "cache").c_str(), 1);
        setenv("XDG_DATA_HOME", (dir_->path() / "data").c_str(), 1);
        setenv("XDG_CONFIG_HOME", (dir_->path() / "config").c_str(), 1);
    }
    static void TearDownTestSuite() {
        delete dir_;
        dir_ = nullptr;
    }

    void SetUp() override {
        backend_ = make_gtk_backend_if_available();
        if (!backend_) GTEST_SKIP() << "no display";
    }

    // Runs the loop until the app asks to exit, or fails after the time limit.
    static int run_with_limit(const AppHandle& app, std::chrono::seconds limit,
                              RunEventHandler on_event = {}) {
        std::mutex mu;
        std::condition_variable cv;
        bool done = false;
        std::thread watchdog([&] {
            std::unique_lock lk(mu);
            if (!cv.wait_for(lk, limit, [&] { return done; })) app.request_exit(99);
        });
        int code = run(app, std::move(on_event));
        {
            std::lock_guard lk(mu);
            done = true;
        }
        cv.notify_all();
        watchdog.join();
        return code;
    }

    static AssetResolver pages(std::map<std::string, std::string> files) {
        return [files = std::move(files)](const std::string& path) -> std::optional<Asset> {
            auto it = files.find(path);
            if (it == files.end()) return std::nullopt;
            return Asset{"text/html", it->second};
        };
    }

    std::unique_ptr<Backend> backend_;
    static halvo::test::TempDir* dir_;
};

halvo::test::TempDir* GtkShell::dir_ = nullptr;

constexpr const char* kMainPage = R"HTML(<!doctype html><html><body><script>
const H = window.__HALVO__;
(async () => {
  const r = await fetch('halvo-test://localhost/data.txt');
  const text = await r.text();
  const echoed = await H.invoke('echo', { text, status: r.status, header: r.headers.get('x-test') });
  let err = null;
  try { await H.invoke('fail', {}); } catch (e) { err = e; }
  let dropped = null;
  try { await H.invoke('drop', {}); } catch (e) { dropped = e; }
  const bytes = await H.invoke('bytes', new Uint8Array([0, 1, 200, 255]), { headers: { 'X-Kind': 'raw' } });
  H.listen('test://ping', (ev) => { H.invoke('pong', { event: ev.event, payload: ev.payload }); });
  await H.invoke('ready', { echoed, err, dropped, bytes });
})().catch((e) => H.invoke('page-error', { error: String(e) }));
</script></body></html>)HTML";

TEST_F(GtkShell, PageLoadsFetchesASchemeInvokesCommandsAndHearsEvents) {
    Log log;
    Builder b;
    b.window({.label = "main", .visible = false})
        .assets(pages({{"index.html", kMainPage}}))
        .register_scheme("halvo-test",
                         [&](const AppHandle&, SchemeRequest req, SchemeResponder respond) {
                             {
                                 std::lock_guard lk(log.mu);
                                 log.scheme_requests.push_back(req.method + " " + req.url + " " +
                                                               req.webview_label);
                             }
                             // Answered from another thread, as a real handler may.
                             std::thread([req, respond] {
                                 respond({200,
                                          {{"Content-Type", "text/plain"},
                                           {"X-Test", "yes"},
                                           {"Access-Control-Expose-Headers", "X-Test"}},
                                          "body of " + req.url});
                             }).detach();
                         })
        .on_page_load([&](const AppHandle&, const std::string& label, PageLoadStage stage) {
            std::lock_guard lk(log.mu);
            log.loads.push_back(label +
                                (stage == PageLoadStage::started ? " started" : " finished"));
        })
        .invoke_handler([&](const AppHandle& app, InvokeRequest req, InvokeResponder responder) {
            log.add_call(req);
            if (req.command == "echo") return responder.resolve(req.payload);
            if (req.command == "fail") return responder.reject("fail: refused on purpose");
            if (req.command == "drop") return;  // a responder dropped unanswered
            if (req.command == "bytes") {
                json seen = {{"raw", req.raw_payload}, {"kind", req.headers["x-kind"]}};
                for (unsigned char c : req.payload) seen["bytes"].push_back(c);
                return responder.resolve(seen.dump());
            }
            if (req.command == "ready") {
                responder.resolve("null");
                app.emit_to("main", "test://ping", R"({"n":1,"text":"é"})");
                return;
            }
            if (req.command == "pong") {
                responder.resolve("null");
                app.close_window("main");
                return;
            }
            responder.reject("unknown command");
        });
    auto app = b.build(std::move(backend_));
    EXPECT_TRUE(app.has_window("main"));
    EXPECT_FALSE(app.headless());

    std::vector<std::string> events;
    int code =
        run_with_limit(app, std::chrono::seconds(60), [&](const AppHandle& a, const RunEvent& ev) {
            if (ev.kind == RunEventKind::window_destroyed) {
                events.push_back("destroyed " + ev.window_label);
                a.request_exit(0);
            }
        });
    ASSERT_EQ(code, 0) << "timed out";
    EXPECT_EQ(events, std::vector<std::string>{"destroyed main"});
    EXPECT_FALSE(app.has_window("main"));
    EXPECT_TRUE(log.calls_of("page-error").empty()) << log.calls_of("page-error")[0].args.dump();

    ASSERT_GE(log.loads.size(), 2u);
    EXPECT_EQ(log.loads[0], "main started");
    EXPECT_EQ(log.loads[1], "main finished");
    EXPECT_EQ(log.scheme_requests,
              std::vector<std::string>{"GET halvo-test://localhost/data.txt main"});

    auto echo = log.calls_of("echo");
    ASSERT_EQ(echo.size(), 1u);
    EXPECT_EQ(echo[0].label, "main");
    EXPECT_EQ(echo[0].args["text"], "body of halvo-test://localhost/data.txt");
    EXPECT_EQ(echo[0].args["status"], 200);
    EXPECT_EQ(echo[0].args["header"], "yes");

    auto ready = log.calls_of("ready");
    ASSERT_EQ(ready.size(), 1u);
    EXPECT_EQ(ready[0].args["echoed"], echo[0].args);  // the answer resolved the page's promise
    EXPECT_EQ(ready[0].args["err"], "fail: refused on purpose");
    EXPECT_EQ(ready[0].args["dropped"], "drop: no answer");
    EXPECT_EQ(ready[0].args["bytes"],
              json::parse(R"({"raw":true,"kind":"raw","bytes":[0,1,200,255]})"));

    auto pong = log.calls_of("pong");
    ASSERT_EQ(pong.size(), 1u);
    EXPECT_EQ(pong[0].args["event"], "test://ping");
    EXPECT_EQ(pong[0].args["payload"], json::parse(R"({"n":1,"text":"é"})"));
}

// Every way a frame might reach the bridge; each outcome is posted to the top page.
constexpr const char* kFrameAttempts = R"JS(
const out = [];
const attempt = (name, fn) => {
  try { const r = fn(); if (r && r.then) r.then(() => {}, () => {}); out.push(name + ':ran'); }
  catch (e) { out.push(name + ':threw'); }
};
const detail = JSON.stringify({ id: 1, command: 'secret', payload: '{}', raw: false, headers: {} });
attempt('own', () => window.__HALVO__.invoke('secret', {}));
attempt('parent', () => window.parent.__HALVO__.invoke('secret', {}));
attempt('top', () => window.top.__HALVO__.invoke('secret', {}));
attempt('handler', () => window.webkit.messageHandlers.halvo.postMessage({ k: '', c: 'secret', p: '{}', r: false, h: '{}' }));
attempt('parent-event', () => window.parent.document.dispatchEvent(new CustomEvent('halvo:invoke', { detail })));
attempt('own-event', () => document.dispatchEvent(new CustomEvent('halvo:invoke', { detail })));
parent.postMessage({ frame: FRAME, out }, '*');
)JS";

TEST_F(GtkShell, IframesAndOtherOriginsCannotInvokeCommands) {
    std::string attempts = kFrameAttempts;
    std::string srcdoc_script = "<script>const FRAME='srcdoc';" + attempts + "</script>";
    std::string escaped;
    for (char c : srcdoc_script)
        escaped += c == '"'   ? std::string("&quot;")
                   : c == '&' ? std::string("&amp;")
                              : std::string(1, c);
    std::string main_page = R"HTML(<!doctype html><html><body>
<script>
const reports = [];
window.addEventListener('message', (e) => {
  reports.push(e.data);
  if (reports.length === 2)
    setTimeout(() => window.__HALVO__.invoke('report', { reports }), 500);
});
</script>
<iframe sandbox="allow-scripts" srcdoc=")HTML" +
                            escaped + R"HTML("></iframe>
<iframe src="halvo-test-preview://localhost/frame.html"></iframe>
</body></html>)HTML";
    std::string frame_page =
        "<!doctype html><script>const FRAME='preview';" + attempts + "</script>";
    // A top-level page of another origin: it reports by fetching its own origin.
    std::string foreign_page = R"HTML(<!doctype html><script>
const seen = [typeof window.__HALVO__,
  typeof (window.webkit && window.webkit.messageHandlers && window.webkit.messageHandlers.halvo)];
fetch('halvo-test-preview://localhost/report?' + encodeURIComponent(seen.join(',')));
</script>)HTML";

    Log log;
    std::string foreign_report;
    Builder b;
    b.window({.label = "main", .visible = false})
        .window({.label = "foreign",
                 .url = "halvo-test-preview://localhost/top.html",
                 .visible = false})
        .assets(pages({{"index.html", main_page}}))
        .on_navigation([&](const std::string& label, const std::string& url) {
            std::lock_guard lk(log.mu);
            log.navigations.push_back(label + " " + url);
            return true;
        })
        .register_scheme(
            "halvo-test-preview",
            [&, frame_page, foreign_page](const AppHandle& app, SchemeRequest req,
                                          SchemeResponder respond) {
                std::string path =
                    req.url.substr(std::string("halvo-test-preview://localhost/").size());
                if (path == "frame.html")
                    return respond({200, {{"Content-Type", "text/html"}}, frame_page});
                if (path == "top.html")
                    return respond({200, {{"Content-Type", "text/html"}}, foreign_page});
                if (path.rfind("report?", 0) == 0) {
                    {
                        std::lock_guard lk(log.mu);
                        foreign_report = path.substr(7);
                    }
                    app.emit_to("foreign", "test://ping", "1");
                    respond({200, {{"Content-Type", "text/plain"}}, "ok"});
                    app.close_window("foreign");
                    return;
                }
                respond({404, {}, ""});
            })
        .invoke_handler([&](const AppHandle& app, InvokeRequest req, InvokeResponder responder) {
            log.add_call(req);
            responder.resolve("null");
            if (req.command == "report") app.close_window("main");
        });
    auto app = b.build(std::move(backend_));
    int code =
        run_with_limit(app, std::chrono::seconds(60), [&](const AppHandle& a, const RunEvent& ev) {
            if (ev.kind == RunEventKind::window_destroyed && a.window_labels().empty())
                a.request_exit(0);
        });
    ASSERT_EQ(code, 0) << "timed out";

    EXPECT_TRUE(log.calls_of("secret").empty());
    auto report = log.calls_of("report");
    ASSERT_EQ(report.size(), 1u);
    ASSERT_EQ(report[0].args["reports"].size(), 2u);
    for (auto& r : report[0].args["reports"]) {
        SCOPED_TRACE(r.dump());
        // The frame's own world has neither the page API nor the handler, and cannot reach the top.
        for (auto& outcome : r["out"]) {
            std::string s = outcome.get<std::string>();
            if (s.rfind("own-event", 0) == 0)
                continue;  // dispatching in its own document is harmless
            EXPECT_EQ(s.substr(s.find(':')), ":threw");
        }
    }
    EXPECT_EQ(foreign_report, "undefined%2Cundefined");
}

TEST_F(GtkShell, RefusedNavigationIsCancelled) {
    constexpr const char* page = R"HTML(<!doctype html><script>
window.addEventListener('load', () => {
  window.open('halvo-app://localhost/forbidden-popup.html');
  const a = document.createElement('a');
  a.href = 'halvo-app://localhost/forbidden-tab.html';
  a.target = '_blank';
  document.body.appendChild(a);
  a.click();
  location.href = 'halvo-app://localhost/forbidden.html';
  setTimeout(() => window.__HALVO__.invoke('still-here', { url: location.href }), 500);
});
</script>)HTML";
    constexpr const char* forbidden = R"HTML(<!doctype html><script>
window.__HALVO__.invoke('arrived', {});
</script>)HTML";

    Log log;
    Builder b;
    b.window({.label = "main", .visible = false})
        .assets(pages({{"index.html", page},
                       {"forbidden.html", forbidden},
                       {"forbidden-popup.html", forbidden},
                       {"forbidden-tab.html", forbidden}}))
        .on_navigation([&](const std::string& label, const std::string& url) {
            std::lock_guard lk(log.mu);
            log.navigations.push_back(label + " " + url);
            return url.find("forbidden") == std::string::npos;
        })
        .invoke_handler([&](const AppHandle& app, InvokeRequest req, InvokeResponder responder) {
            log.add_call(req);
            responder.resolve("null");
            if (req.command == "still-here") app.request_exit(0);
        });
    auto app = b.build(std::move(backend_));
    ASSERT_EQ(run_with_limit(app, std::chrono::seconds(60)), 0) << "timed out";

    EXPECT_TRUE(log.calls_of("arrived").empty());
    auto here = log.calls_of("still-here");
    ASSERT_EQ(here.size(), 1u);
    EXPECT_EQ(here[0].args["url"], "halvo-app://localhost/index.html");
    std::sort(log.navigations.begin(), log.navigations.end());
    EXPECT_EQ(log.navigations,
              (std::vector<std::string>{"main halvo-app://localhost/forbidden-popup.html",
                                        "main halvo-app://localhost/forbidden-tab.html",
                                        "main halvo-app://localhost/forbidden.html",
                                        "main halvo-app://localhost/index.html"}));
}

}  // namespace
