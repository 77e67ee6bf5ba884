// Logger registry and the shared sinks: every logger writes through one forwarding sink, whose
// set of sinks configure() swaps while other threads may be logging.
#include "core/log.hpp"

#include <spdlog/pattern_formatter.h>
#include <spdlog/sinks/base_sink.h>
#include <spdlog/sinks/rotating_file_sink.h>
#include <spdlog/sinks/stdout_sinks.h>

#include <cstdio>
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
        fn_(Record{msg.level, std::move(target),
                   std::string(msg.payload.begin(), msg.payload.end())});
    }
    void flush_() override {}

  private:
    std::function<void(const Record&)> fn_;
};

// The one sink every logger writes through. configure() swaps the set of sinks behind it; a
// thread writing at that moment keeps the set it took, so no sink is destroyed under a writer.
class ForwardingSink : public spdlog::sinks::sink {
  public:
    using Sinks = std::vector<spdlog::sink_ptr>;
    struct Set {
        Sinks all;
        std::map<std::string, Sinks, std::less<>> by_target;
    };
    void log(const spdlog::details::log_msg& msg) override {
        auto set = current();
        for (auto& s : set->all)
            if (s->should_log(msg.level)) s->log(msg);
        if (set->by_target.empty()) return;
        auto it =
            set->by_target.find(std::string_view(msg.logger_name.data(), msg.logger_name.size()));
        if (it == set->by_target.end()) return;
        for (auto& s : it->second)
            if (s->should_log(msg.level)) s->log(msg);
    }
    void flush() override {
        auto set = current();
        for (auto& s : set->all) s->flush();
    }
    // Each inner sink formats for itself (its pattern is set when it is installed).
    void set_pattern(const std::string&) override {}
    void set_formatter(std::unique_ptr<spdlog::formatter>) override {}

    // Copy, change, publish: writers keep the set they took.
    template <class F>
    void change(F&& fn) {
        std::lock_guard lk(mu_);
        auto next = std::make_shared<Set>(*set_);
        fn(*next);
        set_ = std::move(next);
    }

  private:
    std::shared_ptr<const Set> current() {
        std::lock_guard lk(mu_);
        return set_;
    }
    std::mutex mu_;
    std::shared_ptr<const Set> set_ = std::make_shared<const Set>();
};

constexpr const char* kPattern = "%Y-%m-%dT%H:%M:%S.%eZ %l %n: %v";

struct Registry {
    std::mutex mu;
    std::shared_ptr<ForwardingSink> sink = std::make_shared<ForwardingSink>();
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

void install(Registry& r, std::vector<spdlog::sink_ptr> sinks) {
    for (auto& s : sinks)
        s->set_formatter(
            std::make_unique<spdlog::pattern_formatter>(kPattern, spdlog::pattern_time_type::utc));
    r.sink->change([&](ForwardingSink::Set& set) { set.all = std::move(sinks); });
    r.configured = true;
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
    // Before configure(): standard error, so early start-up lines are not lost.
    if (!r.configured) install(r, {std::make_shared<spdlog::sinks::stderr_sink_mt>()});
    auto lg = std::make_shared<spdlog::logger>(target, r.sink);
    lg->set_level(level_for(r, target));
    r.loggers.emplace(target, lg);
    return lg;
}

void add_target_sink(const std::string& target, spdlog::sink_ptr sink) {
    reg().sink->change(
        [&](ForwardingSink::Set& set) { set.by_target[target].push_back(std::move(sink)); });
}

void remove_target_sink(const std::string& target, const spdlog::sink_ptr& sink) {
    reg().sink->change([&](ForwardingSink::Set& set) {
        auto it = set.by_target.find(target);
        if (it == set.by_target.end()) return;
        std::erase(it->second, sink);
        if (it->second.empty()) set.by_target.erase(it);
    });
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
        } catch (const std::exception& e) {
            // No file log is not a reason to stop; the other sinks still work.
            std::fprintf(stderr, "halvo: the log file in %s cannot be written: %s\n",
                         s.file_dir->string().c_str(), e.what());
        }
    }
    if (s.shipping) sinks.push_back(std::make_shared<ShippingSink>(s.shipping));
    std::lock_guard lk(r.mu);
    install(r, std::move(sinks));
    r.level = s.default_level;
    for (auto& [target, lg] : r.loggers) lg->set_level(level_for(r, target));
}

}  // namespace halvo::log
