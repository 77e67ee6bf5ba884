// The built front end in the real WebKitGTK window: every page loads from the application's scheme
// with its policy and reports no violation or script error, module scripts run, a frame of another
// origin cannot reach the bridge, file:// is refused, the journey's first steps run against
// scripted answers and against the real commands over a seeded index; screenshots are kept.
#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>
#include <nlohmann/json.hpp>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <future>
#include <mutex>
#include <thread>

#include "app/commands.hpp"
#include "app/context.hpp"
#include "app/wiring.hpp"
#include "assets/serve.hpp"
#include "context/app_context.hpp"
#include "db/app_state.hpp"
#include "db/db_test_support.hpp"
#include "db/pool.hpp"
#include "db/server.hpp"
#include "dispatch/dispatcher.hpp"
#include "migrations/migration_set.hpp"
#include "reindex/head_reindex.hpp"
#include "schemes/navigation.hpp"
#include "shell/backend.hpp"
#include "spaces/workspaces.hpp"
#include "support/test_support.hpp"

using namespace halvo;
using namespace halvo::shell;
using nlohmann::json;

namespace {

struct Seen {
    std::mutex mu;
    std::vector<std::pair<std::string, std::string>> calls;  // label, command
    std::vector<std::string> logs;                           // webview_log messages
    std::vector<std::string> reports;                        // the probe frame's reports
    std::vector<std::string> navigations;                    // refused URLs
    std::vector<std::string> finished;                       // labels whose page finished loading

    bool called(const std::string& label, const std::string& command) {
        std::lock_guard lk(mu);
        for (auto& [l, c] : calls)
            if (l == label && c == command) return true;
        return false;
    }
};

class FrontendGtk : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        dir_ = new test::TempDir("halvo-frontend-gtk");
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
        context_ = app::build_app_context(assets::AssetStore::embedded());
    }

    // Answers a command the test scripts (true), or leaves it to the default answers (false).
    using Answer = std::function<bool(const InvokeRequest&, const InvokeResponder&)>;

    // The application's own answers and admission, and a command handler that answers what the
    // pages ask at start and records every call.
    // `rest`: where the commands go that neither `answer` nor the page's start-up defaults take.
    Builder builder(Seen& seen, Answer answer = {}, InvokeHandler rest = {}) {
        Builder b;
        b.register_scheme(kAppScheme, app::app_scheme_handler(context_))
            .on_navigation([&seen](const std::string&, const std::string& url) {
                if (schemes::navigation_allowed(url)) return true;
                std::lock_guard lk(seen.mu);
                seen.navigations.push_back(url);
                return false;
            })
            .on_page_load([&seen](const AppHandle&, const std::string& label, PageLoadStage stage) {
                if (stage != PageLoadStage::finished) return;
                std::lock_guard lk(seen.mu);
                seen.finished.push_back(label);
            })
            .invoke_handler([&seen, answer, rest](const AppHandle& app, InvokeRequest req,
                                                  InvokeResponder responder) {
                {
                    std::lock_guard lk(seen.mu);
                    seen.calls.push_back({req.window_label, req.command});
                    if (req.command == "webview_log")
                        seen.logs.push_back(
                            json::parse(req.payload, nullptr, false).value("message", ""));
                }
                if (answer && answer(req, responder)) return;
                if (req.command == "get_locale") return responder.resolve("\"en\"");
                if (req.command == "current_session") return responder.resolve("null");
                if (rest) return rest(app, std::move(req), std::move(responder));
                responder.resolve("null");
            });
        return b;
    }

    // Runs the loop until `done` holds (checked on every main-loop turn), then `finish` runs; fails
    // after the limit.
    static bool run_until(const AppHandle& app, std::function<bool()> done,
                          std::chrono::seconds limit,
                          std::function<void(const AppHandle&)> finish = {}) {
        std::mutex mu;
        std::condition_variable cv;
        bool over = false, met = false;
        std::thread watchdog([&] {
            auto end = std::chrono::steady_clock::now() + limit;
            std::unique_lock lk(mu);
            while (!over) {
                if (cv.wait_until(lk,
                                  std::min(end, std::chrono::steady_clock::now() +
                                                    std::chrono::milliseconds(50)),
                                  [&] { return over; }))
                    break;
                if (std::chrono::steady_clock::now() >= end) {
                    app.request_exit(99);
                    break;
                }
                // Checks the condition on the main loop, where the page's calls are handled.
                app.run_on_main([&, app] {
                    std::lock_guard inner(mu);
                    if (met || over || !done()) return;
                    met = true;
                    if (finish)
                        finish(app);
                    else
                        app.request_exit(0);
                });
            }
        });
        int code = run(app, {});
        {
            std::lock_guard lk(mu);
            over = true;
        }
        cv.notify_all();
        watchdog.join();
        return code == 0;
    }

    // The web view of the window with this title (the shell keeps its widgets to itself).
    static WebKitWebView* view_titled(const char* title) {
        WebKitWebView* found = nullptr;
        GList* all = gtk_window_list_toplevels();
        for (GList* l = all; l; l = l->next) {
            const char* t = gtk_window_get_title(GTK_WINDOW(l->data));
            GtkWidget* child = gtk_bin_get_child(GTK_BIN(l->data));
            if (t && std::string(t) == title && child && WEBKIT_IS_WEB_VIEW(child))
                found = WEBKIT_WEB_VIEW(child);
        }
        g_list_free(all);
        return found;
    }

    // Waits until the page shows `selector`, then hands a PNG of the page to `done`.
    struct Shot {
        WebKitWebView* view;
        std::string script;
        std::function<void(std::optional<std::string>)> done;
    };
    static void shoot_when_shown(WebKitWebView* view, const std::string& selector,
                                 std::function<void(std::optional<std::string>)> done) {
        shoot_when(view, "!!document.querySelector('" + selector + "')", std::move(done));
    }
    // Polls `script` (which may also act on the page) until it answers true, then shoots.
    static void shoot_when(WebKitWebView* view, std::string script,
                           std::function<void(std::optional<std::string>)> done) {
        poll_shot(new Shot{view, std::move(script), std::move(done)});
    }
    static void poll_shot(Shot* shot) {
        webkit_web_view_evaluate_javascript(
            shot->view, shot->script.c_str(), -1, "halvo-test", nullptr, nullptr,
            [](GObject* view, GAsyncResult* res, gpointer data) {
                auto* shot = static_cast<Shot*>(data);
                GError* err = nullptr;
                JSCValue* v =
                    webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(view), res, &err);
                if (err) {
                    ADD_FAILURE() << "script in the page failed: " << err->message;
                    g_error_free(err);
                }
                bool shown = v && jsc_value_is_boolean(v) && jsc_value_to_boolean(v);
                if (v) g_object_unref(v);
                if (!shown) {
                    g_timeout_add(
                        50,
                        [](gpointer d) {
                            poll_shot(static_cast<Shot*>(d));
                            return G_SOURCE_REMOVE;
                        },
                        shot);
                    return;
                }
                webkit_web_view_get_snapshot(
                    shot->view, WEBKIT_SNAPSHOT_REGION_VISIBLE, WEBKIT_SNAPSHOT_OPTIONS_NONE,
                    nullptr,
                    [](GObject* view, GAsyncResult* res, gpointer data) {
                        std::unique_ptr<Shot> shot(static_cast<Shot*>(data));
                        cairo_surface_t* surface = webkit_web_view_get_snapshot_finish(
                            WEBKIT_WEB_VIEW(view), res, nullptr);
                        if (!surface) return shot->done(std::nullopt);
                        std::string png;
                        cairo_surface_write_to_png_stream(
                            surface,
                            [](void* out, const unsigned char* bytes, unsigned int n) {
                                static_cast<std::string*>(out)->append(
                                    reinterpret_cast<const char*>(bytes), n);
                                return CAIRO_STATUS_SUCCESS;
                            },
                            &png);
                        cairo_surface_destroy(surface);
                        shot->done(std::move(png));
                    },
                    shot);
            },
            shot);
    }

    static std::vector<std::string> problems(Seen& seen) {
        std::lock_guard lk(seen.mu);
        std::vector<std::string> out;
        for (auto& l : seen.logs)
            if (l.rfind("csp violation", 0) == 0 || l.rfind("js error", 0) == 0) out.push_back(l);
        return out;
    }

    std::unique_ptr<Backend> backend_;
    app::Context context_;
    static test::TempDir* dir_;
};

test::TempDir* FrontendGtk::dir_ = nullptr;

TEST_F(FrontendGtk, EveryPageLoadsItsModulesUnderItsPolicyWithoutViolations) {
    Seen seen;
    auto b = builder(seen);
    b.window({.label = "main", .url = "index.html", .width = 1100, .height = 720});
    const std::pair<const char*, const char*> small[] = {
        {"circle_ring", "src/circles/ring/index.html"},
        {"circle_hud", "src/circles/hud/"},
        {"meeting_notify", "src/meetings/notify/index.html"},
        {"meeting_float", "src/meetings/float/index.html"}};
    for (auto& [label, url] : small)
        b.window({.label = label,
                  .title = label,
                  .url = url,
                  .width = 320,
                  .height = 120,
                  .visible = false});
    auto app = b.build(std::move(backend_));
    std::optional<std::string> png;
    bool ok = run_until(
        app,
        [&] {
            // Each page's module scripts ran: they chose a language and told the back end.
            for (auto* label :
                 {"main", "circle_ring", "circle_hud", "meeting_notify", "meeting_float"})
                if (!seen.called(label, "set_ui_locale")) return false;
            return seen.called("main", "current_session");
        },
        std::chrono::seconds(120),
        [&](const AppHandle& a) {
            auto* view = view_titled("Kaddis");
            if (!view) return a.request_exit(0);
            shoot_when_shown(view, "[data-phase=\"signed-out\"] button",
                             [&png, a](std::optional<std::string> shot) {
                                 png = std::move(shot);
                                 a.request_exit(0);
                             });
        });
    ASSERT_TRUE(ok) << "the pages did not start";
    EXPECT_EQ(problems(seen), std::vector<std::string>{});
    ASSERT_TRUE(png && png->size() > 1000) << "no screenshot";
    std::filesystem::create_directories(HALVO_E2E_ARTIFACTS);
    std::ofstream(HALVO_E2E_ARTIFACTS "/main-webkitgtk.png", std::ios::binary) << *png;
}

// The first steps of the main window's journey in the real window: a signed-in person sees the
// frame, opens the Wiki with its Spaces, a folder and a document with its properties and backlinks.
TEST_F(FrontendGtk, TheJourneyOpensTheWikiAndADocument) {
    Seen seen;
    const std::string general = "00000000-0000-4000-8000-0000000000a2";
    auto answer = [general](const InvokeRequest& req, const InvokeResponder& r) {
        auto args = json::parse(req.payload.empty() ? "{}" : req.payload, nullptr, false);
        const std::string project = args.is_object() ? args.value("projectId", "") : "";
        const auto& c = req.command;
        if (c == "current_session")
            r.resolve(
                R"({"id":"user_gtk","email":"ana@example.test","first_name":"Ana","last_name":"Lima"})");
        else if (c == "person_is_sole_identity")
            r.resolve("true");
        else if (c == "list_organizations")
            r.resolve(R"([{"id":"00000000-0000-4000-8000-0000000000f1","name":"Acme"}])");
        else if (c == "ensure_wiki_context")
            r.resolve(
                R"({"workspace_id":"00000000-0000-4000-8000-0000000000b1","project_id":"00000000-0000-4000-8000-0000000000a1","project_name":"Personal"})");
        else if (c == "reconcile_spaces")
            r.resolve(
                R"([{"project_id":"00000000-0000-4000-8000-0000000000a1","kind":"personal","name":"Personal","team_id":null},{"project_id":")" +
                general + R"(","kind":"general","name":"Acme","team_id":null}])");
        else if (c == "list_docs")
            r.resolve(
                project != general
                    ? "[]"
                    : R"([{"doc_id":"01HANDBOOK000000000000000","rel_path":"Handbook/Welcome.md","title":"Welcome","aliases":[],"type":null,"valid":true,"archived":false,"icon":null,"icon_color":null,"updated":null,"mtime":"2026-01-01T00:00:00.000Z","synced":true,"conflicted":false,"collection_id":null,"collection_name":null,"owner_doc":null}])");
        else if (c == "read_doc")
            r.resolve(
                R"({"doc_id":"01HANDBOOK000000000000000","rel_path":"Handbook/Welcome.md","title":"Welcome","body":"# Welcome to Acme\n\nStart with the **team** notes.","props":[{"name":"Owner","type":"string","options":[],"required":false}],"prop_data":{"Owner":"Ana Lima"},"type":"doc","icon":null,"icon_color":null,"archived":false,"save_base":"b"})");
        else if (c == "list_backlinks")
            r.resolve(
                R"([{"src_doc_id":"01WEEKLY","src_title":"Weekly sync","rel_path":"Notes/Weekly sync.md","project_id":")" +
                general +
                R"(","project_name":"Acme","context":"See [[Welcome]]","prop_key":null}])");
        else if (c == "list_files" || c == "list_collections" || c == "list_folder_appearance" ||
                 c == "list_tree_order" || c == "list_types")
            r.resolve("[]");
        else if (c == "workspace_door" || c == "wiki_prefs_load")
            r.reject(c + ": not available in this build");
        else
            return false;
        return true;
    };
    auto b = builder(seen, answer);
    b.window({.label = "main", .url = "index.html", .width = 1100, .height = 720});
    auto app = b.build(std::move(backend_));
    std::optional<std::string> wiki_png, doc_png;
    // Each poll takes the next step of the walk that the page allows, and answers true at the end.
    const std::string to_wiki = R"((() => {
  const tab = document.querySelector('[data-section-tab="wiki"]');
  if (tab && !tab.classList.contains('active')) { tab.click(); return false; }
  return !!document.querySelector('.tree-row[data-path="Handbook"]');
})())";
    const std::string to_doc = R"((() => {
  const title = document.querySelector('.doc-title');
  if (title) return title.textContent === 'Welcome' && !!document.querySelector('.backlinks summary');
  const card = [...document.querySelectorAll('.card-item')].find((c) => c.textContent.includes('Welcome'));
  if (card) { card.click(); return false; }
  document.querySelector('.tree-row[data-path="Handbook"] .tree-label')?.click();
  return false;
})())";
    bool ok = run_until(
        app, [&] { return seen.called("main", "reconcile_spaces"); }, std::chrono::seconds(120),
        [&](const AppHandle& a) {
            auto* view = view_titled("Kaddis");
            if (!view) return a.request_exit(0);
            shoot_when(view, to_wiki, [&, view, a](std::optional<std::string> shot) {
                wiki_png = std::move(shot);
                shoot_when(view, to_doc, [&, a](std::optional<std::string> shot2) {
                    doc_png = std::move(shot2);
                    a.request_exit(0);
                });
            });
        });
    ASSERT_TRUE(ok) << "the journey did not reach the document";
    EXPECT_EQ(problems(seen), std::vector<std::string>{});
    EXPECT_TRUE(seen.called("main", "read_doc"));
    EXPECT_TRUE(seen.called("main", "list_backlinks"));
    ASSERT_TRUE(wiki_png && doc_png && doc_png->size() > 1000) << "no screenshot";
    std::filesystem::create_directories(HALVO_E2E_ARTIFACTS);
    std::ofstream(HALVO_E2E_ARTIFACTS "/wiki-webkitgtk.png", std::ios::binary) << *wiki_png;
    std::ofstream(HALVO_E2E_ARTIFACTS "/document-webkitgtk.png", std::ios::binary) << *doc_png;
}

// A frame of another origin (the preview scheme) finds no bridge: nothing of it reaches a command.
TEST_F(FrontendGtk, AFrameCannotInvokeACommandAndFileUrlsAreRefused) {
    Seen seen;
    auto b = builder(seen);
    auto store = app::app_scheme_handler(context_);
    auto policy = context_.content_security_policy;
    b.register_scheme(kAppScheme, [store, policy](const AppHandle& app, SchemeRequest req,
                                                  SchemeResponder respond) {
        if (req.url != std::string(kAppOrigin) + "/probe.html")
            return store(app, std::move(req), std::move(respond));
        // A page of the application's origin under its policy whose only content is a preview
        // frame.
        respond({200,
                 {{"Content-Type", "text/html"},
                  {"Content-Security-Policy", assets::page_policy(policy, {}, {})}},
                 "<!doctype html><html><body><iframe "
                 "src=\"halvo-preview://0123456789abcdef0123456789abcdef01234567/frame.html\"></"
                 "iframe></body></html>"});
    });
    b.register_scheme("halvo-preview",
                      [&seen](const AppHandle&, SchemeRequest req, SchemeResponder respond) {
                          if (req.url.find("/report?") != std::string::npos) {
                              std::lock_guard lk(seen.mu);
                              seen.reports.push_back(req.url.substr(req.url.find('?') + 1));
                              return respond({200, {{"Content-Type", "text/plain"}}, "ok"});
                          }
                          respond({200,
                                   {{"Content-Type", "text/html"}},
                                   R"(<!doctype html><script>
const r = [];
const tryIt = async (name, f) => { try { await f(); r.push(name + '=reached'); } catch (e) { r.push(name + '=blocked'); } };
(async () => {
  await tryIt('own', () => window.__HALVO__.invoke('iframe_probe', {}));
  await tryIt('top', () => window.top.__HALVO__.invoke('iframe_probe', {}));
  await tryIt('handler', () => window.webkit.messageHandlers.halvo.postMessage({ k: '', c: 'iframe_probe' }));
  document.dispatchEvent(new CustomEvent('halvo:invoke', { detail: JSON.stringify({ id: 1, command: 'iframe_probe', payload: '{}' }) }));
  await fetch('halvo-preview://0123456789abcdef0123456789abcdef01234567/report?' + r.join('&'));
})();
</script>)"});
                      });
    b.window({.label = "main", .url = "probe.html", .visible = false});
    b.window({.label = "doc-files", .url = "file:///etc/hostname", .visible = false});
    auto app = b.build(std::move(backend_));
    bool ok = run_until(
        app,
        [&] {
            std::lock_guard lk(seen.mu);
            return !seen.reports.empty() && !seen.navigations.empty();
        },
        std::chrono::seconds(90));
    {
        std::lock_guard lk(seen.mu);
        std::string refused;
        for (auto& n : seen.navigations) refused += n + " ";
        ASSERT_TRUE(ok) << "the probe frame did not report; refused: " << refused
                        << "; reports: " << seen.reports.size();
    }
    EXPECT_FALSE(seen.called("main", "iframe_probe"));
    EXPECT_EQ(seen.reports, std::vector<std::string>{"own=blocked&top=blocked&handler=blocked"});
    EXPECT_EQ(seen.navigations, std::vector<std::string>{"file:///etc/hostname"});
    std::lock_guard lk(seen.mu);
    EXPECT_EQ(std::count(seen.finished.begin(), seen.finished.end(), "doc-files"), 0);
}

// The same first steps against the application's real commands: a Space seeded as files synced from
// another computer are (Markdown files with their ids committed in the Space folder, then the
// reindex from the repository head), and the page lists it, opens its folder and a document, and
// follows a backlink. Only the signed-in session and its organisation, which need the cloud, are
// scripted.
class FrontendGtkIndexed : public FrontendGtk {
  protected:
    static void SetUpTestSuite() {
        FrontendGtk::SetUpTestSuite();
        server_ = new db::PgServer(test::server_settings_in(dir_->path() / "db"));
        server_->setup();
        server_->start();
        server_->create_database("journey");
        auto c = db::Connection::open(server_->url("journey"),
                                      std::chrono::steady_clock::now() + std::chrono::seconds(30));
        for (const auto& m : migrations::embedded_migrations().migrations) c->run_script(m.sql);
    }
    static void TearDownTestSuite() {
        if (server_) server_->stop();
        delete server_;
        server_ = nullptr;
        FrontendGtk::TearDownTestSuite();
    }
    static db::PgServer* server_;
};
db::PgServer* FrontendGtkIndexed::server_ = nullptr;

TEST_F(FrontendGtkIndexed, TheJourneyRunsAgainstTheRealCommandsOverASeededIndex) {
    auto pool = db::open_interactive_pool(server_->url("journey"));
    auto root = dir_->path() / "workspace";
    auto org = pool.query_one(
        "insert into organizations (workos_org_id, name) values ('org_gtk', 'Acme') returning "
        "id::text as id",
        {});
    auto org_id = org.text("id");
    auto ws_id = pool.query_one(
                         "insert into workspaces (organization_id, name, root_path) values "
                         "($1::uuid, 'Acme', $2::text) returning id::text as id",
                         {org_id, root.string()})
                     .text("id");
    auto space_id = pool.query_one(
                            "insert into projects (workspace_id, name, slug) values ($1::uuid, "
                            "'Acme', $2::text) returning id::text as id",
                            {ws_id, std::string("acme")})
                        .text("id");
    auto folder = root / "acme";
    std::filesystem::create_directories(folder / "Handbook");
    std::ofstream(folder / "Handbook/Welcome.md")
        << "---\nid: 01JF0000000000000000000001\ntitle: Welcome\n---\nWelcome to Acme. Read the "
           "[[Roadmap]].\n";
    std::ofstream(folder / "Handbook/Roadmap.md")
        << "---\nid: 01JF0000000000000000000002\ntitle: Roadmap\n---\nQ1 goals. Start from "
           "[[Welcome]].\n";
    std::string git = "cd '" + folder.string() +
                      "' && git init -q && git add -A && git -c user.name=t -c "
                      "user.email=t@example.test commit -qm seed";
    ASSERT_EQ(std::system(git.c_str()), 0);
    auto ws = spaces::workspace_by_id(pool, *Uuid::parse(ws_id));
    auto space = spaces::project_by_id(pool, *Uuid::parse(space_id));
    ASSERT_EQ(reindex::reindex_from_head(pool, ws, space), 2u);

    auto state = std::make_shared<db::AppState>(db::AppState{pool});
    auto ctx = std::make_shared<context::AppContext>();
    ctx->index.set(state);
    app::wire_cloud_session(*ctx);
    auto commands = dispatch::make_invoke_handler(app::command_table());
    {
        // The seeded Space answers as the page will read it.
        Builder headless;
        headless.invoke_handler(commands).context(ctx);
        auto probe = headless.build(make_headless_backend());
        std::promise<std::string> listed;
        probe.invoke(
            InvokeRequest{.command = "list_docs",
                          .payload = R"({"projectId":")" + space_id + R"("})",
                          .window_label = "main"},
            InvokeResponder([&listed](bool, std::string body) { listed.set_value(body); }));
        auto text = listed.get_future().get();
        auto docs = json::parse(text, nullptr, false);
        ASSERT_TRUE(docs.is_array()) << text;
        std::vector<std::string> paths;
        for (auto& d : docs) paths.push_back(d.value("rel_path", ""));
        std::sort(paths.begin(), paths.end());
        ASSERT_EQ(paths, (std::vector<std::string>{"Handbook/Roadmap.md", "Handbook/Welcome.md"}));
    }

    Seen seen;
    auto answer = [org_id](const InvokeRequest& req, const InvokeResponder& r) {
        if (req.command == "current_session")
            r.resolve(
                R"({"id":"user_gtk","email":"ana@example.test","first_name":"Ana","last_name":"Lima"})");
        else if (req.command == "list_organizations")
            r.resolve(R"([{"id":")" + org_id + R"(","workos_org_id":"org_gtk","name":"Acme"}])");
        else
            return false;
        return true;
    };
    auto b = builder(seen, answer, commands);
    b.context(ctx);
    b.window({.label = "main", .url = "index.html", .width = 1100, .height = 720});
    auto app = b.build(std::move(backend_));
    std::optional<std::string> folder_png, doc_png;
    const std::string to_folder = R"((() => {
  const tab = document.querySelector('[data-section-tab="wiki"]');
  if (tab && !tab.classList.contains('active')) { tab.click(); return false; }
  const title = document.querySelector('.folder-title');
  if (title && title.textContent.includes('Handbook')) return !!document.querySelector('.card-item');
  const card = [...document.querySelectorAll('.card-item')].find((c) => c.textContent.includes('Handbook'));
  if (card) card.click();
  else document.querySelector('.space-name')?.click();
  return false;
})())";
    const std::string to_backlink = R"((() => {
  const title = document.querySelector('.doc-title');
  if (title && title.textContent === 'Roadmap') return true;
  if (title && title.textContent === 'Welcome') {
    const summary = document.querySelector('.backlinks summary');
    if (summary) { summary.click(); document.querySelector('.backlink')?.click(); }
    return false;
  }
  [...document.querySelectorAll('.card-item')].find((c) => c.textContent.includes('Welcome'))?.click();
  return false;
})())";
    bool ok = run_until(
        app, [&] { return seen.called("main", "list_docs"); }, std::chrono::seconds(120),
        [&](const AppHandle& a) {
            auto* view = view_titled("Kaddis");
            if (!view) return a.request_exit(0);
            shoot_when(view, to_folder, [&, view, a](std::optional<std::string> shot) {
                folder_png = std::move(shot);
                shoot_when(view, to_backlink, [&, a](std::optional<std::string> shot2) {
                    doc_png = std::move(shot2);
                    a.request_exit(0);
                });
            });
        });
    pool.close();
    std::string asked;
    {
        std::lock_guard lk(seen.mu);
        for (auto& [label, command] : seen.calls) asked += command + " ";
        for (auto& l : seen.logs) asked += "\n  log: " + l;
    }
    ASSERT_TRUE(ok) << "the journey did not follow the backlink; the page asked: " << asked;
    EXPECT_EQ(problems(seen), std::vector<std::string>{});
    ASSERT_TRUE(folder_png && doc_png && doc_png->size() > 1000) << "no screenshot";
    std::filesystem::create_directories(HALVO_E2E_ARTIFACTS);
    std::ofstream(HALVO_E2E_ARTIFACTS "/folder-indexed-webkitgtk.png", std::ios::binary)
        << *folder_png;
    std::ofstream(HALVO_E2E_ARTIFACTS "/backlink-indexed-webkitgtk.png", std::ios::binary)
        << *doc_png;
}

}  // namespace
