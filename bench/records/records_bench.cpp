// Reading and writing a large array of chat message records with the record codec, beside
// nlohmann's plain parse and dump of the same text; prints MB/s and the ratios.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <nlohmann/json.hpp>

#include "core/record.hpp"
#include "records/chat.hpp"
#include "support/figure.hpp"

namespace {
using halvo::records::CloudMessage;

const std::string& corpus() {
    static const std::string text = [] {
        std::vector<CloudMessage> messages;
        for (int i = 0; i < 20000; ++i) {
            CloudMessage m;
            m.id = halvo::Uuid::v4();
            m.channel_id = halvo::Uuid::v4();
            if (i % 7) m.channel_seq = i;
            m.author_id = "user_01HALVO" + std::to_string(i % 50);
            m.content = "Message number " + std::to_string(i) +
                        " with \"quotes\", a tab\there and some text é to make it realistic.";
            m.client_msg_id = halvo::Uuid::v4();
            m.created_at = "2026-10-24T09:15:02.250Z";
            m.author_type = i % 3 ? "human" : "agent";
            m.state = "sent";
            if (i % 5 == 0) m.reply_to = halvo::Uuid::v4();
            if (i % 11 == 0)
                m.metadata = nlohmann::json{{"circle", {{"state", "ended"}, {"durationMs", 1234}}}};
            m.thread_followers = {"user_a", "user_b"};
            m.broadcast = i % 2;
            messages.push_back(std::move(m));
        }
        return halvo::rec::write(messages);
    }();
    return text;
}

void BM_RecordRead(benchmark::State& state) {
    const auto& text = corpus();
    for (auto _ : state) {
        auto v = halvo::rec::read<std::vector<CloudMessage>>(text);
        benchmark::DoNotOptimize(v);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
void BM_NlohmannParse(benchmark::State& state) {
    const auto& text = corpus();
    for (auto _ : state) {
        auto v = nlohmann::json::parse(text);
        benchmark::DoNotOptimize(v);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}
void BM_RecordWrite(benchmark::State& state) {
    const auto messages = halvo::rec::read<std::vector<CloudMessage>>(corpus());
    for (auto _ : state) {
        auto s = halvo::rec::write(messages);
        benchmark::DoNotOptimize(s);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * corpus().size()));
}
void BM_NlohmannDump(benchmark::State& state) {
    const auto value = nlohmann::json::parse(corpus());
    for (auto _ : state) {
        auto s = value.dump();
        benchmark::DoNotOptimize(s);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * corpus().size()));
}
BENCHMARK(BM_RecordRead)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_NlohmannParse)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RecordWrite)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_NlohmannDump)->Unit(benchmark::kMillisecond);

// Collects bytes per second to print the ratios against the baseline of the same run.
class RatioReporter : public benchmark::ConsoleReporter {
  public:
    std::map<std::string, double> rates;
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const auto& r : runs) {
            auto it = r.counters.find("bytes_per_second");
            if (it != r.counters.end()) rates[r.benchmark_name()] = it->second.value;
        }
        ConsoleReporter::ReportRuns(runs);
    }
};
}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    auto mb = [&](const char* n) { return reporter.rates[n] / 1e6; };
    std::printf("corpus: %.1f MB of %d messages\n", static_cast<double>(corpus().size()) / 1e6,
                20000);
    std::printf("read:  record %.0f MB/s, nlohmann parse %.0f MB/s, ratio %.2fx\n",
                mb("BM_RecordRead"), mb("BM_NlohmannParse"),
                mb("BM_RecordRead") / mb("BM_NlohmannParse"));
    std::printf("write: record %.0f MB/s, nlohmann dump %.0f MB/s, ratio %.2fx\n",
                mb("BM_RecordWrite"), mb("BM_NlohmannDump"),
                mb("BM_RecordWrite") / mb("BM_NlohmannDump"));
    halvo::bench::print_figure("record reading vs nlohmann parse", mb("BM_RecordRead"),
                               mb("BM_NlohmannParse"), "MB/s", 1, halvo::bench::Better::higher);
    halvo::bench::print_figure("record writing vs nlohmann dump", mb("BM_RecordWrite"),
                               mb("BM_NlohmannDump"), "MB/s", 1, halvo::bench::Better::higher);
    return 0;
}
