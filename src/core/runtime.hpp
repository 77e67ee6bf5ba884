// The runtime: named tasks on an elastic, capped thread pool, blocking work with futures,
// cancellable sleeps and timeouts. A job that throws is logged as "{name} task panicked".
#pragma once

#include <chrono>
#include <functional>
#include <future>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>

#include "core/cancel.hpp"
#include "core/error.hpp"

namespace halvo::rt {

// Starts a named task; the caller keeps no handle (detached work).
void spawn(std::string name, std::function<void()> fn);

// Runs a job on the elastic pool. Threads grow while every worker is busy, up to kMaxThreads;
// past that jobs wait in the queue. A job that throws is logged under `name` and the pool goes on.
void submit(std::function<void()> job, std::string name = "blocking job");

// Room for the long-lived loops and for blocking waits that last minutes (a sign-in waits up to
// 300 s for the browser) without letting a burst of blocked jobs create thousands of threads.
inline constexpr int kMaxThreads = 512;

// Runs fn on the pool and returns its future (exceptions travel through the future).
template <class F>
auto spawn_blocking(F&& fn) -> std::future<std::invoke_result_t<F>> {
    using R = std::invoke_result_t<F>;
    auto task = std::make_shared<std::packaged_task<R()>>(std::forward<F>(fn));
    auto fut = task->get_future();
    submit([task] { (*task)(); });
    return fut;
}

// Sleeps for d unless the token is cancelled first; false when cancelled.
bool sleep_for(std::chrono::nanoseconds d, const CancellationToken& token = process_token());

// Worker threads alive and idle, and jobs waiting for a thread (for tests and diagnostics).
struct PoolStats {
    int threads;
    int idle;
    int queued;
};
PoolStats pool_stats();

class TimeoutError : public Error {
  public:
    explicit TimeoutError(std::string msg) : Error(std::move(msg)) {}
};

// Runs fn on the pool and waits at most `limit`; throws TimeoutError (the work goes on detached).
template <class F>
auto with_timeout(std::chrono::nanoseconds limit, F&& fn, std::string what = "operation")
    -> std::invoke_result_t<F> {
    auto fut = spawn_blocking(std::forward<F>(fn));
    if (fut.wait_for(limit) != std::future_status::ready) throw TimeoutError(what + " timed out");
    return fut.get();
}

}  // namespace halvo::rt
