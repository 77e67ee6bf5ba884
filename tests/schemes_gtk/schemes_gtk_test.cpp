// A page of the application in a real WebKitGTK window fetches a Space file through halvo-file and
// is refused a hidden one; a preview frame runs the link reporter, which reports window.open.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <condition_variable>
#include <mutex>
#include <thread>

#include "context/app_context.hpp"
#include "schemes/file_scheme.hpp"
#include "schemes/memory_space_directory.hpp"
#include "schemes/navigation.hpp"
#include "schemes/preview.hpp"
#include "shell/backend.hpp"
#include "support/test_support.hpp"

using namespace halvo;
using namespace halvo::shell;
using nlohmann::json;

namespace {

TEST(SchemesInWebKit, FetchesSpaceFilesAndRunsTheLinkReporter) {
    test::TempDir dir("halvo-schemes-gtk");
    setenv("NO_AT_BRIDGE", "1", 1);
    setenv("XDG_CACHE_HOME", (dir.path() / "cache").c_str(), 1);
    setenv("XDG_DATA_HOME", (dir.path() / "data").c_str(), 1);
    auto backend = make_gtk_backend_if_available();
    if (!backend) GTEST_SKIP() << "no display";

    auto space = dir.path() / "space";
    std::filesystem::create_directories(space / "docs");
    std::filesystem::create_directories(space / "apps/board");
    test::write_text(space / "docs/a.txt", "hello from the Space");
    test::write_text(space / ".env", "SECRET=1");
    // The preview page acts the way a user would; the link reporter decides what reaches the
    // parent, and the page says "done" last.
    test::write_text(space / "apps/board/index.html",
                     R"HTML(<!doctype html><html><head></head><body>
<a id="out" href="https://x.example/a?b=1">out</a> <a id="frag" href="#part">frag</a>
<a id="same" href="index.html#other">same</a> <a id="own" href="other.html">own</a>
<textarea id="ta"></textarea>
<script>
document.getElementById('own').addEventListener('click', (e) => e.preventDefault());
window.open('https://x.example/opened');
for (const id of ['out', 'frag', 'same', 'own']) document.getElementById(id).click();
const ta = document.getElementById('ta');
ta.dispatchEvent(new KeyboardEvent('keydown', { key: 'k', code: 'KeyK', ctrlKey: true, bubbles: true }));
const handled = new KeyboardEvent('keydown', { key: 'j', code: 'KeyJ', ctrlKey: true, bubbles: true, cancelable: true });
ta.addEventListener('keydown', (e) => { if (e.key === 'j') e.preventDefault(); });
ta.dispatchEvent(handled);
document.body.dispatchEvent(new KeyboardEvent('keydown', { key: 'x', code: 'KeyX', bubbles: true }));
setTimeout(() => parent.postMessage({ type: 'done' }, '*'), 100);
</script></body></html>)HTML");
    auto project = Uuid::v4();
    auto directory = std::make_shared<test::MemorySpaceDirectory>();
    directory->add(project, {.root = space.string()});
    auto tokens = std::make_shared<schemes::PreviewTokens>();
    auto token = tokens->issue(project, "apps");

    std::string base = "halvo-file://localhost/" + project.str();
    std::string page = R"HTML(<!doctype html><html><body><script>
const H = window.__HALVO__;
const got = {};
got.messages = [];
window.addEventListener('message', async (e) => {
  if (e.data.type !== 'done') { got.messages.push(e.data); return; }
  const ok = await fetch(')HTML" +
                       base + R"HTML(/docs/a.txt');
  got.okStatus = ok.status; got.okText = await ok.text();
  got.okCsp = ok.headers.get('content-security-policy');
  const hidden = await fetch(')HTML" +
                       base + R"HTML(/.env');
  got.hiddenStatus = hidden.status; got.hiddenText = await hidden.text();
  // The web view's own local-file URLs are no road to Space files.
  try { const f = await fetch('file://)HTML" +
                       (space / "docs/a.txt").string() + R"HTML('); got.fileUrl = await f.text(); }
  catch (e) { got.fileUrl = 'refused'; }
  H.invoke('report', got);
});
const f = document.createElement('iframe');
f.src = 'halvo-preview://)HTML" +
                       token + R"HTML(/apps/board/index.html';
document.body.appendChild(f);
</script></body></html>)HTML";

    std::mutex mu;
    json report;
    std::vector<std::string> refused;
    Builder b;
    b.window({.label = "main", .visible = false})
        .assets([&](const std::string& path) -> std::optional<Asset> {
            if (path == "index.html") return Asset{"text/html", page};
            return std::nullopt;
        })
        .register_scheme(schemes::kFileScheme, schemes::file_scheme_handler)
        .register_scheme(schemes::kPreviewScheme, schemes::preview_scheme_handler)
        .on_navigation([&, guard = schemes::navigation_guard_hook()](const std::string& label,
                                                                     const std::string& url) {
            bool ok = guard(label, url);
            if (!ok) {
                std::lock_guard lk(mu);
                refused.push_back(url);
            }
            return ok;
        })
        .invoke_handler([&](const AppHandle& app, InvokeRequest req, InvokeResponder responder) {
            if (req.command == "report") {
                std::lock_guard lk(mu);
                report = json::parse(req.payload);
            }
            responder.resolve("null");
            app.request_exit(0);
        });
    auto ctx = std::make_shared<context::AppContext>();
    b.context(ctx);
    auto app = b.build(std::move(backend));
    ctx->scheme_services.set(
        std::make_shared<schemes::SchemeServices>(schemes::SchemeServices{directory, nullptr}));
    ctx->preview_tokens.set(tokens);

    std::mutex wmu;
    std::condition_variable cv;
    bool done = false;
    std::thread watchdog([&] {
        std::unique_lock lk(wmu);
        if (!cv.wait_for(lk, std::chrono::seconds(60), [&] { return done; })) app.request_exit(99);
    });
    int code = run(app, {});
    {
        std::lock_guard lk(wmu);
        done = true;
    }
    cv.notify_all();
    watchdog.join();
    ASSERT_EQ(code, 0) << "timed out";

    std::lock_guard lk(mu);
    EXPECT_EQ(report["okStatus"], 200);
    EXPECT_EQ(report["okText"], "hello from the Space");
    EXPECT_EQ(report["hiddenStatus"], 403);
    EXPECT_EQ(report["hiddenText"], "");
    EXPECT_EQ(report["fileUrl"], "refused");
    // window.open and the outside link are reported; in-page links and a click the page
    // cancelled are not; a shortcut in a text area is, unless the page handled it.
    EXPECT_EQ(report["messages"], json::parse(R"([
      {"type": "kaddis:link", "href": "https://x.example/opened", "raw": "https://x.example/opened"},
      {"type": "kaddis:link", "href": "https://x.example/a?b=1", "raw": "https://x.example/a?b=1"},
      {"type": "kaddis:key", "key": "k", "code": "KeyK", "meta": false, "ctrl": true, "shift": false,
       "alt": false, "editable": true}
    ])"))
        << report["messages"].dump();
    EXPECT_TRUE(refused.empty()) << refused.front();
}

}  // namespace
