// The update run and its wind-down.
#include "updates/update_check.hpp"

#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <vector>

#include "context/app_context.hpp"
#include "copy/language.hpp"
#include "core/error.hpp"
#include "core/lifecycle.hpp"
#include "core/log.hpp"
#include "platform/dialogs.hpp"
#include "platform/fs.hpp"

namespace halvo::updates {
namespace {

auto logger() {
    return log::get("halvo_lib::diagnostics");
}

// Shown from the event loop so that a desktop dialog can be built there; the caller goes on.
void show_dialog_without_waiting(const shell::AppHandle& app, platform::DialogRequest req) {
    app.run_on_main([req = std::move(req)] { (void)platform::show_dialog(req); });
}

}  // namespace

std::shared_ptr<const UpdateServices> update_services(const shell::AppHandle& app) {
    if (auto* ctx = context::of(app))
        if (auto s = ctx->updates.get()) return s;
    static const auto defaults = std::make_shared<const UpdateServices>();
    return defaults;
}

std::pair<std::string, std::string> progress_dialog_texts(const std::string& version) {
    if (copy::ui_speaks_portuguese())
        return {"Atualizando o Kaddis",
                "Baixando o Kaddis " + version + ". Ele reabre quando estiver pronto."};
    return {"Updating Kaddis", "Downloading Kaddis " + version + ". It reopens when it's ready."};
}

void update_wind_down(const shell::AppHandle& app) {
    const auto start = std::chrono::steady_clock::now();
    auto lg = logger();
    lg->info("update installing; winding down before the process exits");
    // Set before any window goes, so that losing the last window does not start a second exit.
    lifecycle::shutting_down() = true;
    for (const auto& label : app.window_labels()) {
        try {
            app.close_window(label);
        } catch (const std::exception& e) {
            lg->warn("update: destroying window {}: {}", label, display_chain(e));
        }
    }
    const auto services = update_services(app);
    try {
        services->shell_cleanup(app);
    } catch (const std::exception& e) {
        lg->warn("update: shell clean-up: {}", display_chain(e));
    }
    if (services->wind_down) {
        services->wind_down(app);
    } else {
        lifecycle::db_supervisor_stop() = true;
    }
    double secs = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    lg->info("update: wind-down done in {:.1f}s; handing over to the installer", secs);
}

std::optional<std::string> run_update_check(const shell::AppHandle& app, bool show_progress) {
    const auto services = update_services(app);
    std::optional<Updater> updater;
    std::optional<Release> release;
    try {
        updater.emplace(services->settings(), [app] { update_wind_down(app); });
        release = updater->check();
    } catch (const std::exception& e) {
        return display_chain(e);
    }
    if (!release) return std::string(kNoNewerBuild);
    logger()->info("installing update {}", release->version);
    if (show_progress) {
        auto [title, message] = progress_dialog_texts(release->version);
        show_dialog_without_waiting(app, {title, message, {"OK"}});
    }
    try {
        auto package = updater->download(*release);
        updater->install(*package);
    } catch (const std::exception& e) {
        return display_chain(e);
    }
    // An updater that installs without handing over first still leaves a wound-down process.
    if (!updater->before_exit_ran()) {
        if (services->wind_down) services->wind_down(app);
    }
    try {
        if (services->restart) {
            services->restart(updater->executable());
        } else {
            exec_restart(updater->executable());
        }
    } catch (const std::exception& e) {
        auto text =
            "the update is installed but the application could not restart: " + display_chain(e);
        logger()->error("{}", text);
        return text;
    }
    return std::nullopt;
}

void exec_restart(const std::filesystem::path& executable) {
    std::vector<std::string> args;
    if (auto cmdline = platform::read_file("/proc/self/cmdline")) {
        std::size_t start = 0;
        while (start < cmdline->size()) {
            auto end = cmdline->find('\0', start);
            if (end == std::string::npos) end = cmdline->size();
            args.push_back(cmdline->substr(start, end - start));
            start = end + 1;
        }
    }
    if (args.empty()) args.push_back(executable.string());
    std::vector<char*> argv;
    for (auto& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    spdlog::apply_all([](const std::shared_ptr<spdlog::logger>& l) { l->flush(); });
    ::execv(executable.c_str(), argv.data());
    throw Error("start " + executable.string() + ": " + std::strerror(errno));
}

}  // namespace halvo::updates
