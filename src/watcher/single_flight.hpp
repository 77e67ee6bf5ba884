// One run at a time per key: a request while a run is going is folded into one more run after it,
// so the workspace reconciles after lost notices never overlap and none is lost.
#pragma once

#include <functional>
#include <map>
#include <mutex>

#include "core/ids.hpp"

namespace halvo::watcher {

class SingleFlight {
  public:
    // Runs `job` now on the caller's thread unless a run for the key is going; then the key is
    // marked and the running caller runs `job` once more when it is done. Gives whether this call
    // ran it.
    bool run(const Uuid& key, const std::function<void()>& job) {
        {
            std::lock_guard lk(mu_);
            auto& s = state_[key];
            if (s.running) {
                s.again = true;
                return false;
            }
            s.running = true;
        }
        for (;;) {
            try {
                job();
            } catch (...) {
                finish(key);
                throw;
            }
            std::lock_guard lk(mu_);
            auto& s = state_[key];
            if (!s.again) {
                s.running = false;
                return true;
            }
            s.again = false;
        }
    }

  private:
    void finish(const Uuid& key) {
        std::lock_guard lk(mu_);
        state_[key] = {};
    }
    struct State {
        bool running = false;
        bool again = false;
    };
    std::mutex mu_;
    std::map<Uuid, State> state_;
};

}  // namespace halvo::watcher
