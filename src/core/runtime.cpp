// Elastic pool: threads grow when every worker is busy and retire after a minute idle.
#include "core/runtime.hpp"

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

#include "core/log.hpp"

namespace halvo::rt {
namespace {

constexpr auto kIdleRetire = std::chrono::seconds(60);

class Pool {
public:
    void submit(std::function<void()> job) {
        std::unique_lock lk(mu_);
        queue_.push_back(std::move(job));
        // Idle workers that have not woken yet are already spoken for by earlier jobs.
        if (queue_.size() > static_cast<std::size_t>(idle_)) {
            ++threads_;
            std::thread([this] { worker(); }).detach();
        } else {
            cv_.notify_one();
        }
    }
    PoolStats stats() {
        std::lock_guard lk(mu_);
        return {threads_, idle_};
    }

private:
    void worker() {
        std::unique_lock lk(mu_);
        for (;;) {
            if (queue_.empty()) {
                ++idle_;
                bool got = cv_.wait_for(lk, kIdleRetire, [&] { return !queue_.empty(); });
                --idle_;
                if (!got) {
                    --threads_;
                    return;
                }
            }
            auto job = std::move(queue_.front());
            queue_.pop_front();
            lk.unlock();
            job();
            lk.lock();
        }
    }

    std::mutex mu_;
    std::condition_variable cv_;
    std::deque<std::function<void()>> queue_;
    int threads_ = 0;
    int idle_ = 0;
};

Pool& pool() {
    // Leaked on purpose: detached workers may still run during static destruction.
    static Pool* p = new Pool();
    return *p;
}

}  // namespace

void submit(std::function<void()> job) { pool().submit(std::move(job)); }

void spawn(std::string name, std::function<void()> fn) {
    submit([name = std::move(name), fn = std::move(fn)] {
        try {
            fn();
        } catch (const std::exception& e) {
            log::get("halvo::runtime")->error("{} task panicked: {}", name, display_chain(e));
        } catch (...) {
            log::get("halvo::runtime")->error("{} task panicked", name);
        }
    });
}

bool sleep_for(std::chrono::nanoseconds d, const CancellationToken& token) { return !token.wait_for(d); }

PoolStats pool_stats() { return pool().stats(); }

}  // namespace halvo::rt
