// Health signals (spilled to health-spill.jsonl until the database takes them), boot-failure reports,
// the fatal start-up dialog and the panic log.
#include "health/health.hpp"

#include <date/date.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <mutex>
#include <nlohmann/json.hpp>

#include "core/log.hpp"
#include "halvo/build_settings.hpp"
#include "paths/paths.hpp"
#include "paths/smoke.hpp"


namespace halvo::health {
namespace {

std::mutex file_mu;
FatalDialogFn fatal_dialog;

std::string utc_now(const char* fmt) {
    auto now = std::chrono::floor<std::chrono::seconds>(std::chrono::system_clock::now());
    return date::format(fmt, now);
}

}  // namespace

void record_health_signal(const std::string& code, const std::optional<Uuid>& project, const nlohmann::json& detail,
                          const std::optional<LogExcerpt>& excerpt) {
    try {
        nlohmann::json rec = {{"code", code}, {"detail", detail}, {"at", utc_now("%Y-%m-%dT%H:%M:%SZ")}};
        if (project) rec["project_id"] = project->hyphenated();
        if (excerpt) {
            rec["log_target"] = excerpt->source;
            rec["log_lines"] = excerpt->lines;
        }
        auto dir = paths::app_data_dir();
        if (!dir) return;
        std::lock_guard lk(file_mu);
        std::filesystem::create_directories(*dir);
        std::ofstream out(*dir / "health-spill.jsonl", std::ios::app);
        out << rec.dump() << "\n";
    } catch (const std::exception& e) {
        log::get("halvo_lib::health")->warn("could not record health signal {}: {}", code, e.what());
    }
}

void report_message(const std::string& text, Level level) {
    auto lg = log::get("halvo_lib::reporting");
    switch (level) {
        case Level::info: lg->info("{}", text); break;
        case Level::warning: lg->warn("{}", text); break;
        case Level::error: lg->error("{}", text); break;
    }
}

std::optional<std::filesystem::path> logs_dir() {
    auto d = paths::app_data_dir();
    if (!d) return std::nullopt;
    std::error_code ec;
    std::filesystem::create_directories(*d / "logs", ec);
    if (ec) return std::nullopt;
    return *d / "logs";
}

std::string format_boot_report(const std::string& title, const std::string& message) {
    return "[" + utc_now("%Y-%m-%d %H:%M:%S UTC") + " v" + std::string(build::kVersion) + " linux x86_64] " + title + "\n" + message +
           "\n\n";
}

std::optional<std::filesystem::path> append_boot_failure_log(const std::string& text) {
    auto dir = logs_dir();
    if (!dir) return std::nullopt;
    auto path = *dir / "boot-failure.log";
    std::lock_guard lk(file_mu);
    std::ofstream out(path, std::ios::app);
    if (!out) return std::nullopt;
    out << text;
    out.flush();
    if (!out) return std::nullopt;
    return path;
}

void set_fatal_dialog(FatalDialogFn fn) {
    std::lock_guard lk(file_mu);
    fatal_dialog = std::move(fn);
}

void show_boot_failure(const std::string& key, const std::string& title, const std::string& body) {
    std::fprintf(stderr, "halvo: FATAL: %s\n%s\n", title.c_str(), body.c_str());
    auto report = append_boot_failure_log(format_boot_report(title, body));
    record_health_signal("app_boot_failed", std::nullopt, {{"key", key}});
    if (paths::smoke_boot_enabled()) {
        paths::report_smoke_result(false, title + " " + body);
        std::fflush(nullptr);
        std::_Exit(1);
    }
    report_message(title + ": " + body, Level::error);
    FatalDialogFn dialog;
    {
        std::lock_guard lk(file_mu);
        dialog = fatal_dialog;
    }
    if (dialog) dialog(key, title, body, report);
    std::fflush(nullptr);
    std::_Exit(1);
}

void write_panic_log(const std::string& thread_name, const std::string& message) {
    try {
        auto dir = paths::app_data_dir();
        if (dir) {
            std::lock_guard lk(file_mu);
            std::filesystem::create_directories(*dir);
            auto path = *dir / "panics.log";
            std::error_code ec;
            if (std::filesystem::exists(path, ec) && std::filesystem::file_size(path, ec) > 1'000'000)
                std::filesystem::rename(path, *dir / "panics.log.1", ec);
            std::ofstream out(path, std::ios::app);
            out << "[" << utc_now("%Y-%m-%d %H:%M:%S UTC") << " v" << build::kVersion << " linux x86_64] panic on thread '"
                << (thread_name.empty() ? "unnamed" : thread_name) << "': " << message << "\n";
        }
        record_health_signal("panic", std::nullopt, {{"message", message}});
        log::get("halvo_lib::crash")->error("panic: {}", message);
    } catch (...) {
        // The panic report itself failed while the process is going down: nowhere left to say so.
    }
}

namespace {
std::mutex queue_mu;
std::shared_ptr<rt::Channel<log::Record>> log_queue;
}  // namespace

std::function<void(const log::Record&)> log_shipping_sink() {
    auto q = std::make_shared<rt::Channel<log::Record>>(1024);
    {
        std::lock_guard lk(queue_mu);
        log_queue = q;
    }
    return [q](const log::Record& r) { q->try_send(r); };
}

std::shared_ptr<rt::Channel<log::Record>> take_log_line_queue() {
    std::lock_guard lk(queue_mu);
    return std::exchange(log_queue, nullptr);
}

std::optional<ReportingGuard> init_error_reporting() {
    // No reporting service is configured in this build: the DSN setting is empty.
    return std::nullopt;
}

}  // namespace halvo::health
