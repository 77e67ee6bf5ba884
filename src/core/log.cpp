// Logger registry and the shared sinks.
#include "core/log.hpp"

#include <spdlog/sinks/base_sink.h>
#include <spdlog/sinks/rotating_file_sink.h>
#include <spdlog/sinks/stdout_sinks.h>

#include <map>
#include <mutex>
#include <optional>

namespace halvo::log {
namespace {

class ShippingSink : public spdlog::sinks::base_sink<std::mutex> {
public:
    explicit ShippingSink(std::function<void(const Record&)> fn) : fn_(std::move(fn)) {}

protected:
    void sink_it_(const spdlog::details::log_msg& msg) override {
        std::string target(msg.logger_name.begin(), msg.logger_name.end());
        bool pass = msg.level >= spdlog::level::warn || target.rfind("diag::", 0) == 0;
        if (!pass) return;
        fn_(Record{msg.level, std::move(target), std::string(msg.payload.begin(), msg.payload.end())});
    }
    void flush_() override {}

private:
    std::function<void(const Record&)> fn_;
};

struct Registry {
    std::mutex mu;
    std::vector<spdlog::sink_ptr> sinks;
    spdlog::level::level_enum level = spdlog::level::info;
    std::map<std::string, std::shared_ptr<spdlog::logger>> loggers;
    bool configured = false;
};

Registry& reg() {
    static Registry* r = new Registry();
    return *r;
}

spdlog::level::level_enum level_for(const Registry& r, const std::string& target) {
    return is_quiet_target(target) ? std::max(r.level, spdlog::level::warn) : r.level;
}

void apply(Registry& r, const std::string& target, spdlog::logger& lg) {
    lg.sinks() = r.sinks;
    lg.set_level(level_for(r, target));
}

}  // namespace

bool is_quiet_target(const std::string& target) {
    for (const char* p : {"libpq", "postgres", "sqlx", "curl", "reqwest", "hyper", "httplib", "h2"})
        if (target.rfind(p, 0) == 0) return true;
    return false;
}

std::shared_ptr<spdlog::logger> get(const std::string& target) {
    auto& r = reg();
    std::lock_guard lk(r.mu);
    auto it = r.loggers.find(target);
    if (it != r.loggers.end()) return it->second;
    if (!r.configured) {
        // Before configure(): standard error, so early start-up lines are not lost.
        r.sinks = {std::make_shared<spdlog::sinks::stderr_sink_mt>()};
        r.configured = true;
    }
    auto lg = std::make_shared<spdlog::logger>(target);
    apply(r, target, *lg);
    lg->set_pattern("%Y-%m-%dT%H:%M:%S.%eZ %l %n: %v", spdlog::pattern_time_type::utc);
    r.loggers.emplace(target, lg);
    return lg;
}

void configure(const Settings& s) {
    auto& r = reg();
    std::vector<spdlog::sink_ptr> sinks;
    if (s.to_stdout) sinks.push_back(std::make_shared<spdlog::sinks::stdout_sink_mt>());
    if (s.file_dir) {
        try {
            std::filesystem::create_directories(*s.file_dir);
            sinks.push_back(std::make_shared<spdlog::sinks::rotating_file_sink_mt>(
                (*s.file_dir / "kaddis.log").string(), s.max_file_bytes, s.max_files));
        } catch (const std::exception&) {
            // No file log is not a reason to stop; the other targets still work.
        }
    }
    if (s.shipping) sinks.push_back(std::make_shared<ShippingSink>(s.shipping));
    std::lock_guard lk(r.mu);
    r.sinks = std::move(sinks);
    r.level = s.default_level;
    r.configured = true;
    for (auto& [target, lg] : r.loggers) {
        apply(r, target, *lg);
        lg->set_pattern("%Y-%m-%dT%H:%M:%S.%eZ %l %n: %v", spdlog::pattern_time_type::utc);
    }
}

}  // namespace halvo::log
