// Captures the lines of one log target for the life of the object ("level|message").
#pragma once

#include <spdlog/pattern_formatter.h>
#include <spdlog/sinks/ringbuffer_sink.h>

#include <algorithm>
#include <string>
#include <vector>

#include "core/log.hpp"

namespace halvo::test {

class TargetLogCapture {
  public:
    explicit TargetLogCapture(const std::string& target) : logger_(log::get(target)) {
        sink_ = std::make_shared<spdlog::sinks::ringbuffer_sink_mt>(1000);
        sink_->set_formatter(std::make_unique<spdlog::pattern_formatter>(
            "%l|%v", spdlog::pattern_time_type::utc, ""));
        log::add_target_sink(target, sink_);
        target_ = target;
        level_ = logger_->level();
        logger_->set_level(spdlog::level::debug);
    }
    ~TargetLogCapture() {
        logger_->set_level(level_);
        log::remove_target_sink(target_, sink_);
    }
    std::vector<std::string> lines() const { return sink_->last_formatted(); }
    bool has(const std::string& line) const {
        auto l = lines();
        return std::find(l.begin(), l.end(), line) != l.end();
    }
    bool has_prefix(const std::string& prefix) const {
        for (auto& l : lines())
            if (l.rfind(prefix, 0) == 0) return true;
        return false;
    }

  private:
    std::shared_ptr<spdlog::logger> logger_;
    std::shared_ptr<spdlog::sinks::ringbuffer_sink_mt> sink_;
    spdlog::level::level_enum level_;
    std::string target_;
};

}  // namespace halvo::test
