// Cold indexing of a generated 10,000-document Space (about 4 KB each, five links each, one in
// ten broken) against `git add -A && git commit` of the same tree, and the cost of re-resolving
// 2,000 broken links while 1,000 pages arrive; each printed beside its baseline from the same run.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "db/db_test_support.hpp"
#include "migrations/migration_set.hpp"
#include "platform/fs.hpp"
#include "support/local_index.hpp"
#include "support/test_support.hpp"
#include "support/timing.hpp"
#include "vault/index_file.hpp"
#include "vault/link_targets.hpp"
#include "vault/page_index.hpp"
#include "vault/path_helpers.hpp"

namespace fs = std::filesystem;
using namespace halvo;
using Clock = std::chrono::steady_clock;

namespace {

std::string doc(int i, int n, std::mt19937& rng) {
    std::string text = "---\nid: D" + std::to_string(i) + "\ntitle: Note " + std::to_string(i) +
                       "\nstatus: open\n---\n";
    for (int l = 0; l < 5; ++l) {
        const bool broken = rng() % 10 == 0;
        text +=
            "Paragraph " + std::to_string(l) + " links [[" +
            (broken ? "Missing " + std::to_string(rng()) : "Note " + std::to_string(rng() % n)) +
            "]] among words. ";
        while (text.size() < static_cast<std::size_t>(800 * (l + 1)))
            text += "lorem" + std::to_string(rng() % 5000) + " ipsum dolor sit amet ";
        text += "\n";
    }
    return text;
}

}  // namespace

int main(int argc, char** argv) {
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    const int n = argc > 1 ? std::max(100, std::atoi(argv[1])) : 10'000;
    const int threads =
        std::getenv("HALVO_BENCH_THREADS") ? std::atoi(std::getenv("HALVO_BENCH_THREADS")) : 8;
    test::TempDir dir("halvo-vault-bench");
    auto local_index = bench::start_local_index(dir.path() / "server", "bench");
    db::PgServer& server = *local_index;
    auto pool = db::open_interactive_pool(server.url("bench"));
    if (std::getenv("HALVO_BENCH_SLOW_MS")) {
        pool.execute("alter system set log_min_duration_statement = " +
                     std::string(std::getenv("HALVO_BENCH_SLOW_MS")));
        pool.query("select pg_reload_conf()");
    }
    const Uuid ws =
        pool.query_one("insert into workspaces (name, root_path) values ('W', $1) returning id",
                       {dir.path().string()})
            .uuid("id");
    auto space = [&](const std::string& slug) {
        return pool
            .query_one(
                "insert into projects (workspace_id, name, slug) values ($1, $2, $2) returning id",
                {ws, slug})
            .uuid("id");
    };

    // The generated Space.
    const fs::path folder = dir.path() / "space";
    std::mt19937 rng(42);
    for (int i = 0; i < n; ++i) {
        const fs::path p =
            folder / ("f" + std::to_string(i % 50)) / ("note-" + std::to_string(i) + ".md");
        fs::create_directories(p.parent_path());
        test::write_text(p, doc(i, n, rng));
    }

    // Baseline: git add and commit of the same tree.
    auto t0 = Clock::now();
    bench::sh("cd '" + folder.string() +
              "' && git init -q && git add -A && git -c gc.auto=0 -c user.name=b -c user.email=b@b "
              "commit -qm x");
    const double git_s = bench::seconds_since(t0);
    fs::remove_all(folder / ".git");

    // Ours: the files through index_files in batches, as the indexing pipeline hands them over
    // (several batches at once through the pool), then one pass over the links still broken (the
    // boot re-resolution), which heals what two batches written at the same time could not see of
    // each other.
    const Uuid s = space("space");
    const auto files = vault::list_space_files(folder);
    constexpr std::size_t kBatch = 200;
    std::atomic<std::size_t> next{0};
    t0 = Clock::now();
    vault::space_rebuilds_running++;
    std::vector<std::thread> workers;
    for (int w = 0; w < threads; ++w)
        workers.emplace_back([&] {
            for (std::size_t i; (i = next.fetch_add(kBatch)) < files.size();) {
                std::vector<std::string> bytes;
                for (std::size_t j = i; j < std::min(files.size(), i + kBatch); ++j)
                    bytes.push_back(*platform::read_file(folder / files[j]));
                std::vector<vault::FileToIndex> batch;
                for (std::size_t j = 0; j < bytes.size(); ++j)
                    batch.push_back({files[i + j], bytes[j], std::nullopt});
                vault::index_files(pool, s, folder, batch, "c1");
            }
        });
    for (auto& w : workers) w.join();
    vault::space_rebuilds_running--;
    vault::reresolve_broken_links(pool);
    const double ours_s = bench::seconds_since(t0);
    std::printf(
        "figure: index %d documents cold: ours %.2f s, baseline %.2f s, ratio %.2f (target <= 1)\n",
        n, ours_s, git_s, ours_s / git_s);

    auto keep_log = [&] {
        if (std::getenv("HALVO_BENCH_SLOW_MS"))
            for (const auto& e : fs::recursive_directory_iterator(dir.path()))
                if (e.path().filename() == "start.log")
                    fs::copy_file(e.path(), "/tmp/vault-bench-start.log",
                                  fs::copy_options::overwrite_existing);
    };
    if (std::getenv("HALVO_BENCH_COLD_ONLY")) {
        keep_log();
        pool.close();
        server.stop();
        return 0;
    }

    // Re-resolution: a second Space with 2,000 broken links, then 1,000 pages that heal them.
    const Uuid r = space("heal");
    const fs::path heal = dir.path() / "heal";
    for (int i = 0; i < 400; ++i) {
        std::string text = "---\nid: H" + std::to_string(i) + "\n---\n";
        for (int l = 0; l < 5; ++l)
            text += "[[Arrival " + std::to_string((i * 5 + l) % 1000) + "]]\n";
        const std::string rel = "src-" + std::to_string(i) + ".md";
        const Uuid file = pool.query_one(
                                  "insert into files (project_id, rel_path, content_hash) "
                                  "values ($1, $2, 'h') returning id",
                                  {r, rel})
                              .uuid("id");
        vault::index_page(pool, file, r, rel, text);
    }
    std::printf("(broken links before: %lld)\n",
                static_cast<long long>(pool.query_one("select count(*) as n from links where "
                                                      "project_id = $1 and dst_project_id is null",
                                                      {r})
                                           .int64("n")));
    std::vector<Uuid> file_ids;
    for (int i = 0; i < 1000; ++i)
        file_ids.push_back(pool.query_one("insert into files (project_id, rel_path, content_hash) "
                                          "values ($1, $2, 'h') returning id",
                                          {r, "arrival-" + std::to_string(i) + ".md"})
                               .uuid("id"));
    t0 = Clock::now();
    for (int i = 0; i < 1000; ++i)
        vault::index_page(
            pool, file_ids[i], r, "arrival-" + std::to_string(i) + ".md",
            "---\nid: A" + std::to_string(i) + "\ntitle: Arrival " + std::to_string(i) + "\n---\n");
    const double with_s = bench::seconds_since(t0);
    const auto healed = pool.query_one(
                                "select count(*) as n from links where project_id = $1 and "
                                "dst_project_id is not null",
                                {r})
                            .int64("n");
    // Baseline: the same 1,000 page writes while a rebuild suspends per-page re-resolution.
    for (int i = 0; i < 1000; ++i)
        pool.execute("delete from pages where doc_id = $1", {"A" + std::to_string(i)});
    vault::space_rebuilds_running++;
    t0 = Clock::now();
    for (int i = 0; i < 1000; ++i)
        vault::index_page(
            pool, file_ids[i], r, "arrival-" + std::to_string(i) + ".md",
            "---\nid: A" + std::to_string(i) + "\ntitle: Arrival " + std::to_string(i) + "\n---\n");
    const double without_s = bench::seconds_since(t0);
    vault::space_rebuilds_running--;
    std::printf(
        "re-resolution, 1000 pages into 2000 broken links (%lld healed): %.2f s; the same page "
        "writes without re-resolution: %.2f s (ratio %.2f)\n",
        static_cast<long long>(healed), with_s, without_s, with_s / without_s);

    // Map lookups against the five linear rules for the same targets.
    auto targets = vault::load_link_targets(pool);
    const auto* group = targets->find(s);
    const auto pages = group->pages.pages();
    std::vector<std::string> probes;
    for (int i = 0; i < 2000; ++i)
        probes.push_back(i % 10 ? "Note " + std::to_string(i * 3) : "Missing " + std::to_string(i));
    t0 = Clock::now();
    std::size_t hits = 0;
    for (const auto& p : probes) hits += group->pages.best(p).has_value();
    const double map_s = bench::seconds_since(t0);
    t0 = Clock::now();
    for (const auto& p : probes) hits -= !vault::link_candidates_in_space(p, pages).empty();
    const double linear_s = bench::seconds_since(t0);
    std::printf(
        "figure: resolve 2000 targets in %zu pages (maps vs the linear rules): ours %.4f s, "
        "baseline %.4f s, ratio %.4f (target <= 1)%s\n",
        pages.size(), map_s, linear_s, map_s / linear_s, hits ? " MISMATCH" : "");
    keep_log();
    pool.close();
    server.stop();
    return 0;
}
