// Dispatch overhead per call: name lookup, payload and argument reading and the answer, for a
// synchronous command (greet) and an asynchronous one (start on the calling thread, and the round
// trip).
#include <benchmark/benchmark.h>

#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <thread>
#include <vector>

#include "app/commands.hpp"
#include "dispatch/dispatcher.hpp"
#include "shell/backend.hpp"

using namespace halvo;

namespace {

// The application's own table, as the shell dispatches through it.
const dispatch::Table& app_table() {
    static const dispatch::Table table = app::command_table();
    return table;
}

shell::AppHandle bench_app() {
    static shell::AppHandle app = [] {
        shell::Builder b;
        b.window({.label = "main"}).invoke_handler(dispatch::make_invoke_handler(app_table()));
        return b.build(shell::make_headless_backend());
    }();
    return app;
}

void BM_Lookup(benchmark::State& state) {
    auto table = app_table().view();
    std::string names[] = {"greet", "agent_list_archived_cohalvo_threads", "project_channel_send",
                           "sync_status"};
    std::size_t i = 0;
    for (auto _ : state) benchmark::DoNotOptimize(table.find(names[i++ & 3]));
}
BENCHMARK(BM_Lookup);

// The whole synchronous call of greet, answered before invoke_handler returns.
void BM_SyncCall(benchmark::State& state) {
    auto app = bench_app();
    auto table = app_table().view();
    std::size_t answers = 0;
    shell::InvokeResponder r([&](bool, std::string body) { answers += body.size(); });
    for (auto _ : state) {
        shell::InvokeRequest req{
            .command = "greet", .payload = R"({"name":"Ana"})", .window_label = "main"};
        dispatch::invoke_handler(table, app, std::move(req), r);
    }
    benchmark::DoNotOptimize(answers);
}
BENCHMARK(BM_SyncCall);

// An asynchronous call (storage_breakdown, a task even on its not-available route): the time until
// invoke_handler returns, and separately the round trip until its answer arrives.
void BM_AsyncStart(benchmark::State& state) {
    auto app = bench_app();
    auto table = app_table().view();
    auto pending = std::make_shared<std::atomic<long>>(0);
    shell::InvokeResponder r([pending](bool, std::string) { pending->fetch_sub(1); });
    for (auto _ : state) {
        pending->fetch_add(1);
        dispatch::invoke_handler(table, app, {.command = "storage_breakdown", .payload = "{}"}, r);
    }
    while (pending->load() > 0) std::this_thread::yield();
}
BENCHMARK(BM_AsyncStart);

void BM_AsyncRoundTrip(benchmark::State& state) {
    auto app = bench_app();
    auto table = app_table().view();
    std::mutex mu;
    std::condition_variable cv;
    bool done = false;
    shell::InvokeResponder r([&](bool, std::string) {
        std::lock_guard lk(mu);
        done = true;
        cv.notify_one();
    });
    for (auto _ : state) {
        dispatch::invoke_handler(table, app, {.command = "storage_breakdown", .payload = "{}"}, r);
        std::unique_lock lk(mu);
        cv.wait(lk, [&] { return done; });
        done = false;
    }
}
BENCHMARK(BM_AsyncRoundTrip);

}  // namespace

// The console output, and the figure line of the synchronous call against its fixed target (there
// is no baseline for dispatch overhead).
class FigureReporter : public benchmark::ConsoleReporter {
  public:
    void ReportRuns(const std::vector<Run>& runs) override {
        benchmark::ConsoleReporter::ReportRuns(runs);
        for (const auto& r : runs)
            if (r.benchmark_name() == "BM_SyncCall" && r.iterations > 0)
                sync_ns = r.GetAdjustedRealTime(), sync_cpu_ns = r.GetAdjustedCPUTime();
    }
    double sync_ns = -1;
    double sync_cpu_ns = -1;
};

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    FigureReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    if (reporter.sync_ns >= 0)
        // CPU time beside wall time: on a shared, loaded machine the wall time includes waits.
        std::printf("figure: synchronous dispatch %.0f ns (cpu %.0f ns), target < 2000 ns\n",
                    reporter.sync_ns, reporter.sync_cpu_ns);
    return 0;
}
