// Collects the warnings logged while it lives ("<target> <message>").
#pragma once

#include <mutex>
#include <string>
#include <vector>

#include "core/log.hpp"

namespace halvo::test {

class LogCapture {
  public:
    LogCapture() {
        log::Settings s;
        s.to_stdout = false;
        s.shipping = [this](const log::Record& r) {
            std::lock_guard lk(mu_);
            lines_.push_back(r.target + " " + r.message);
        };
        log::configure(s);
    }
    ~LogCapture() { log::configure({}); }
    std::vector<std::string> lines() {
        std::lock_guard lk(mu_);
        return lines_;
    }
    std::string joined() {
        std::string out;
        for (auto& l : lines()) out += l + "\n";
        return out;
    }

  private:
    std::mutex mu_;
    std::vector<std::string> lines_;
};

}  // namespace halvo::test
