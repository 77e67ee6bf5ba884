// The start-up sequence: panic hook, git options, engine reaper, overrides and the endpoint guard,
// boot lock, data directory, local index, vault migration, boot health signals, the shell with its
// schemes and hooks, the setup step, the command handler, the context, and the event loop.
#include "app/startup.hpp"

#include <git2.h>
#include <spdlog/spdlog.h>

#include <chrono>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <thread>

#include <pthread.h>

#include <clocale>

#include "app/commands.hpp"
#include "app/context.hpp"
#include "app/services.hpp"
#include "app/setup.hpp"
#include "app/signals.hpp"
#include "app/winddown.hpp"
#include "app/wiring.hpp"
#include "cloud/endpoint.hpp"
#include "context/app_context.hpp"
#include "core/error.hpp"
#include "core/log.hpp"
#include "core/runtime.hpp"
#include "db/local_index.hpp"
#include "dispatch/registry.hpp"
#include "halvo/build_settings.hpp"
#include "health/health.hpp"
#include "instance/boot_lock.hpp"
#include "instance/second_launch.hpp"
#include "paths/paths.hpp"
#include "paths/smoke.hpp"
#include "platform/env.hpp"
#include "platform/folders.hpp"
#include "schemes/file_scheme.hpp"
#include "schemes/navigation.hpp"
#include "schemes/preview.hpp"
#include "shell/backend.hpp"

namespace halvo::app {

Endpoints resolve_endpoints() {
    Endpoints e;
    e.workos_client_id = cloud::workos_client_id();
    e.cloud_url = cloud::cloud_base_url();
    return e;
}

bool endpoint_guard(const Endpoints& e, std::string& warning_line) {
    warning_line.clear();
    if (e.workos_client_id == build::kProductionWorkosClientId &&
        e.cloud_url == build::kProductionCloudUrl)
        return true;
    if (!platform::unsafe_env_enabled()) return false;
    warning_line =
        "halvo: \u26a0\ufe0f  HALVO_UNSAFE_ENV set \u2014 release build using overridden config "
        "(client: " +
        e.workos_client_id + ", cloud: " + e.cloud_url + ")";
    return true;
}

std::string config_line() {
    return "halvo: config: cloud=" + resolve_endpoints().cloud_url + " (env overrides " +
           (platform::unsafe_env_enabled() ? "on" : "off") + ")";
}

namespace {
std::vector<std::function<void(const shell::AppHandle&)>>& started_hooks() {
    static std::vector<std::function<void(const shell::AppHandle&)>> hooks;
    return hooks;
}
}  // namespace

void add_started_hook(std::function<void(const shell::AppHandle&)> hook) {
    started_hooks().push_back(std::move(hook));
}

namespace {
std::terminate_handler previous_terminate = nullptr;

void on_terminate() {
    std::string message = "terminate called";
    if (auto ep = std::current_exception()) message = display_chain(ep);
    health::write_panic_log("main", message);
    if (previous_terminate) previous_terminate();
    std::abort();
}
}  // namespace

void install_panic_hook() {
    previous_terminate = std::set_terminate(on_terminate);
}

namespace {

void console(const std::string& line) {
    std::fputs((line + "\n").c_str(), stderr);
    std::fflush(stderr);
}

// Scheme handlers never run on the main thread: each request becomes one task.
shell::SchemeHandler on_task(void (*handler)(const shell::AppHandle&, shell::SchemeRequest,
                                             shell::SchemeResponder)) {
    return [handler](const shell::AppHandle& app, shell::SchemeRequest req,
                     shell::SchemeResponder respond) {
        rt::spawn("scheme",
                  [handler, app, req = std::move(req), respond = std::move(respond)]() mutable {
                      handler(app, std::move(req), std::move(respond));
                  });
    };
}

void configure_log_plugin(const std::filesystem::path& data_dir) {
    log::Settings s;
    s.default_level = spdlog::level::info;
    s.to_stdout = true;
    s.file_dir = data_dir / "logs";
    s.max_file_bytes = 5'000'000;
    s.shipping = health::log_shipping_sink();
    log::configure(s);
}

// Builds the generated context on a thread with an 8 MiB stack, as its construction needs.
Context build_context_on_big_stack() {
    struct Job {
        Context ctx;
        bool failed = false;
    } job;
    pthread_attr_t attr;
    pthread_attr_init(&attr);
    pthread_attr_setstacksize(&attr, 8 * 1024 * 1024);
    pthread_t th;
    auto body = [](void* p) -> void* {
        auto* j = static_cast<Job*>(p);
        try {
            j->ctx = build_app_context(assets::AssetStore::embedded());
        } catch (...) {
            j->failed = true;
        }
        return nullptr;
    };
    if (pthread_create(&th, &attr, body, &job) != 0)
        throw Error("unable to create thread with 8MiB stack");
    pthread_attr_destroy(&attr);
    pthread_join(th, nullptr);
    if (job.failed) {
        console("halvo: the generated context panicked during creation");
        std::fflush(nullptr);
        std::_Exit(101);
    }
    return std::move(job.ctx);
}

std::string elevated_kind_line(const std::string& kind) {
    return "halvo: this process runs with an elevated token (" + kind + ")";
}

}  // namespace

int run_main(int, char**) {
    std::setlocale(LC_CTYPE, "C.UTF-8");
    install_exit_signals();
    // The services commands, URL schemes and tasks reach; the start-up's own hooks first, the
    // setup step fills the rest.
    auto app_context = std::make_shared<context::AppContext>();
    const auto hooks = wire_services();
    app_context->app_hooks.set(hooks);
    wire_cloud_session(*app_context);
    install_panic_hook();  // 1
    shell::install_desktop_dialogs();
    git_libgit2_init();  // 2
    git_libgit2_opts(GIT_OPT_SET_OWNER_VALIDATION, 0);
    std::thread([hooks] { hooks->start_engine_reaper(); }).detach();  // 3
    if (platform::unsafe_env_enabled()) {                             // 4
        std::error_code ec;
        platform::load_dotenv(std::filesystem::current_path(ec));
    }
    [[maybe_unused]] auto reporting = health::init_error_reporting();  // 5: held for the process
    auto endpoints = resolve_endpoints();                              // 6
    std::string warning;
    if (!endpoint_guard(endpoints, warning))  // 7
        health::show_boot_failure(
            "channel-guard", "Kaddis refused to start.",
            "This production build resolved a non-production endpoint without HALVO_UNSAFE_ENV.\n"
            "WorkOS client: " +
                endpoints.workos_client_id + "\nCloud URL: " + endpoints.cloud_url);
    if (!warning.empty()) console(warning);
    console(config_line());                                                 // 8
    auto boot_start = std::chrono::steady_clock::now();                     // 9
    if (instance::take_boot_lock()) instance::forward_launch_to_primary();  // 10
    auto data_dir = paths::app_data_dir();                                  // 11
    if (!data_dir) {
        health::write_panic_log("main", "could not resolve the app data directory");
        console("halvo: could not resolve the app data directory");
        std::abort();
    }
    configure_log_plugin(*data_dir);

    std::optional<db::LocalIndex> started;  // 12
    try {
        started.emplace(db::start_local_index(*data_dir));
    } catch (const std::exception& e) {
        health::show_boot_failure("local-db", "Kaddis could not open the local database.",
                                  display_chain(e));
    }
    db::LocalIndex index = std::move(*started);
    // A termination signal during the start-up: stop the server cleanly and exit as the ordinary
    // exit would, rather than bring up a shell only to close it.
    if (take_pending_exit()) {
        index.pool.close();
        index.bg_pool.close();
        db::stop_embedded_postgres(index.embedded, std::chrono::seconds(10));
        if (paths::smoke_boot_enabled()) paths::remove_default_smoke_dir();
        spdlog::apply_all([](const std::shared_ptr<spdlog::logger>& l) { l->flush(); });
        std::fflush(nullptr);
        std::_Exit(0);
    }
    auto db_ready = std::chrono::steady_clock::now() - boot_start;
    hooks->run_vault_migration(index.pool);  // 13
    auto pre_window = std::chrono::steady_clock::now() - boot_start;
    using ms = std::chrono::milliseconds;
    if (std::chrono::duration_cast<std::chrono::seconds>(pre_window).count() >= 15) {  // 14
        auto secs = [](auto d) { return std::chrono::duration<float>(d).count(); };
        console(fmt::format("halvo: pre-window boot took {:.1f}s (database ready at {:.1f}s)",
                            secs(pre_window), secs(db_ready)));
        health::record_health_signal(
            "boot_slow", std::nullopt,
            {{"total_ms", std::chrono::duration_cast<ms>(pre_window).count()},
             {"db_ready_ms", std::chrono::duration_cast<ms>(db_ready).count()}});
    }
    if (auto kind = platform::elevation_kind()) {  // 15
        console(elevated_kind_line(*kind));
        health::record_health_signal("boot_elevated", std::nullopt, {{"kind", *kind}});
    }

    const bool smoke = paths::smoke_boot_enabled();
    shell::Builder builder;  // 16
    builder.context(app_context);
    if (!smoke)
        builder.plugin({"single-instance"});
    else
        console(
            "halvo: single-instance plugin disabled (HALVO_MULTI_INSTANCE dev run or smoke boot)");
    for (const char* name :
         {"log", "opener", "deep-link", "clipboard-manager", "notification", "dialog", "updater",
          "process", "macos-permissions", "navigation-guard"})
        builder.plugin({name});
    builder.on_navigation([](const std::string& label, const std::string& url) {
        if (schemes::navigation_allowed(url)) return true;
        schemes::log_navigation_refusal(label, url);
        return false;
    });
    builder.register_scheme("halvo-file", on_task(schemes::file_scheme_handler));  // 17
    builder.register_scheme("halvo-preview", on_task(schemes::preview_scheme_handler));
    builder.on_page_load(on_page_load);  // 18
    builder.setup(
        [index = std::move(index)](const shell::AppHandle& app) { setup(app, index); });  // 19
    auto context = build_context_on_big_stack();                                          // 21
    builder.invoke_handler(
        admitting(context, dispatch::make_invoke_handler(command_table())));  // 20
    for (auto& w : context.windows) builder.window(w);
    builder.register_scheme(shell::kAppScheme, app_scheme_handler(context));

    auto backend = shell::make_gtk_backend_if_available();  // 22
    if (!backend) backend = shell::make_headless_backend();
    shell::AppHandle app;
    try {
        app = builder.build(std::move(backend));
    } catch (const std::exception& e) {
        console("halvo: the shell could not build the application: " + display_chain(e));
        std::fflush(nullptr);
        std::abort();
    }
    for (auto& hook : started_hooks()) hook(app);
    forward_pending_exit(app);
    std::shared_ptr<instance::HandoverListener> listener;
    if (!smoke) {
        try {
            listener = instance::start_single_instance_listener(app);
        } catch (const std::exception& e) {
            log::get("halvo_lib")->warn("single instance: {}", display_chain(e));
        }
    }
    int code = shell::run(app, on_run_event);  // 23
    // The server stopped in the exit event: what a smoke boot made in the temporary folder goes.
    if (smoke) paths::remove_default_smoke_dir();
    spdlog::apply_all([](const std::shared_ptr<spdlog::logger>& l) { l->flush(); });
    std::fflush(nullptr);
    std::_Exit(code);
}

}  // namespace halvo::app
