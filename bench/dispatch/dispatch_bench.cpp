// Dispatch overhead per call: name lookup, payload and argument reading and the answer, for a
// synchronous command (greet) and an asynchronous one (start on the calling thread, and the round
// trip).
#include <benchmark/benchmark.h>

#include <atomic>
#include <condition_variable>
#include <map>
#include <mutex>
#include <thread>

#include "app/commands.hpp"
#include "dispatch/dispatcher.hpp"
#include "shell/backend.hpp"
#include "support/figure.hpp"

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

// Keeps each benchmark's time per iteration (ns) for the closing figure. Without colour codes: a
// reporter of our own does not follow --benchmark_color, and a code left before the figure line
// kept it out of the figures that scripts/bench gathers.
class FigureReporter : public benchmark::ConsoleReporter {
  public:
    FigureReporter() : ConsoleReporter(OO_Tabular) {}
    std::map<std::string, double> ns;
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const auto& r : runs)
            ns[r.benchmark_name()] =
                r.GetAdjustedRealTime() / benchmark::GetTimeUnitMultiplier(r.time_unit) * 1e9;
        ConsoleReporter::ReportRuns(runs);
    }
};

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    FigureReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    if (reporter.ns.count("BM_SyncCall"))
        bench::print_limit_figure("synchronous dispatch (lookup + arguments)",
                                  reporter.ns["BM_SyncCall"] / 1000, 2, "us");
    return 0;
}
