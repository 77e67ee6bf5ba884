// The runtime: named tasks on an elastic thread pool, blocking work with futures, cancellable sleeps
// and timeouts. Plain threads and blocking code; a task that throws is logged as "{name} task panicked".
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

// Runs a job on the elastic pool.
void submit(std::function<void()> job);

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

// Number of worker threads alive and idle (for tests and diagnostics).
struct PoolStats {
    int threads;
    int idle;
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
    if (fut.wait_for(limit) != std::future_status::ready)
        throw TimeoutError(what + " timed out");
    return fut.get();
}

}  // namespace halvo::rt
