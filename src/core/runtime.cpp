// Elastic pool: threads grow when every worker is busy, up to a cap past which jobs queue, and
// retire after a minute idle. Threads start and jobs end outside the pool's lock.
#include "core/runtime.hpp"

#include <condition_variable>
#include <deque>
#include <mutex>
#include <system_error>
#include <thread>

#include "core/log.hpp"

namespace halvo::rt {
namespace {

constexpr auto kIdleRetire = std::chrono::seconds(60);

std::shared_ptr<spdlog::logger> lg() {
    return log::get("halvo::runtime");
}

struct Job {
    std::function<void()> fn;
    std::string name;
};

class Pool {
  public:
    void submit(Job job) {
        bool grow = false;
        std::size_t waiting = 0;
        {
            std::lock_guard lk(mu_);
            queue_.push_back(std::move(job));
            // Idle workers that have not woken yet are already spoken for by earlier jobs.
            if (queue_.size() <= static_cast<std::size_t>(idle_)) {
                cv_.notify_one();
            } else if (threads_ < kMaxThreads) {
                ++threads_;
                grow = true;
            } else if (!saturated_) {
                saturated_ = true;
                waiting = queue_.size();
            }
        }
        if (waiting)
            lg()->warn(
                "the runtime's pool reached its cap of {} threads; {} jobs wait for a thread",
                kMaxThreads, waiting);
        if (grow) start_worker();
    }

    PoolStats stats() {
        std::lock_guard lk(mu_);
        return {threads_, idle_, static_cast<int>(queue_.size())};
    }

  private:
    void start_worker() {
        try {
            std::thread([this] { worker(); }).detach();
        } catch (const std::system_error& e) {
            // The job stays queued for a worker that frees up.
            std::lock_guard lk(mu_);
            --threads_;
            lg()->error("the runtime could not start a thread ({} running): {}", threads_,
                        e.what());
        }
    }

    static void run(Job& job) {
        try {
            job.fn();
        } catch (const std::exception& e) {
            lg()->error("{} task panicked: {}", job.name, display_chain(e));
        } catch (...) {
            lg()->error("{} task panicked", job.name);
        }
    }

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
            {
                Job job = std::move(queue_.front());
                queue_.pop_front();
                if (queue_.empty()) saturated_ = false;
                lk.unlock();
                run(job);
                // The job (and whatever it captured) is destroyed here, before the lock is taken
                // again: a destructor may submit work of its own.
            }
            lk.lock();
        }
    }

    std::mutex mu_;
    std::condition_variable cv_;
    std::deque<Job> queue_;
    int threads_ = 0;
    int idle_ = 0;
    // Set when the cap was reached, so the warning comes once per burst.
    bool saturated_ = false;
};

Pool& pool() {
    // Leaked on purpose: detached workers may still run during static destruction.
    static Pool* p = new Pool();
    return *p;
}

}  // namespace

void submit(std::function<void()> job, std::string name) {
    pool().submit(Job{std::move(job), std::move(name)});
}

void spawn(std::string name, std::function<void()> fn) {
    submit(std::move(fn), std::move(name));
}

bool sleep_for(std::chrono::nanoseconds d, const CancellationToken& token) {
    return !token.wait_for(d);
}

PoolStats pool_stats() {
    return pool().stats();
}

}  // namespace halvo::rt
