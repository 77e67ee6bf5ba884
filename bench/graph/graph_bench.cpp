// Body search and the project graph on a generated Space of 10,000 documents of about 4 KB: search
// latency (p50/p95) for a rare word, a common word and a quoted phrase beside ripgrep over the same
// files with a warm cache; graph_project's latency split into its steps, with the JSON size.
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "core/record.hpp"
#include "db/pool.hpp"
#include "db/server.hpp"
#include "graph/doc_lists.hpp"
#include "graph/project_graph.hpp"
#include "migrations/migration_set.hpp"
#include "support/figure.hpp"
#include "support/local_index.hpp"
#include "support/timing.hpp"

namespace fs = std::filesystem;
using namespace halvo;
using Clock = std::chrono::steady_clock;

namespace {

using bench::ms_since;

struct Stats {
    double p50, p95;
};
Stats stats(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return {v[v.size() / 2], v[std::min(v.size() - 1, v.size() * 95 / 100)]};
}

// A body of about 4 KB from a vocabulary where a few words are everywhere and most are rare.
std::string body(std::mt19937& rng, int i) {
    static const std::vector<std::string> common = {"the", "plan", "week", "team", "notes"};
    std::uniform_int_distribution<int> word(0, 50000), pick(0, 99);
    std::string out = "# Document " + std::to_string(i) + "\n\n";
    while (out.size() < 4000) {
        const int p = pick(rng);
        if (p < 30) {
            out += common[static_cast<std::size_t>(p % 5)];
        } else {
            out += "w" + std::to_string(word(rng));
        }
        out += p % 13 == 0 ? ".\n" : " ";
    }
    if (i % 50 == 0) out += "\nThe quick brown fox met the team.\n";
    if (i % 2000 == 7) out += "\nzanzibar\n";
    return out;
}

}  // namespace

int main(int argc, char** argv) {
    const int docs = argc > 1 ? std::max(100, std::atoi(argv[1])) : 10000;
    const int runs = argc > 2 ? std::max(5, std::atoi(argv[2])) : 40;
    char tmpl[] = "/tmp/halvo-graph-bench-XXXXXX";
    const fs::path root = ::mkdtemp(tmpl);
    std::FILE* quiet = std::freopen("/dev/null", "a", stderr);
    (void)quiet;
    auto local_index = bench::start_local_index(root, "bench");
    db::PgServer& server = *local_index;
    db::Pool pool = db::open_interactive_pool(server.url("bench"));
    const fs::path space_dir = root / "ws" / "s";
    fs::create_directories(space_dir / "Knowledge");
    const Uuid ws = pool.query_one(
                            "insert into workspaces (name, root_path) values ('W', $1) "
                            "returning id",
                            {(root / "ws").string()})
                        .uuid("id");
    const Uuid space = pool.query_one(
                               "insert into projects (workspace_id, name, slug) values ($1, "
                               "'S', 's') returning id",
                               {ws})
                           .uuid("id");

    // The Space: files on disk for ripgrep, file and page rows with body vectors for us.
    std::mt19937 rng(42);
    pool.transaction([&](db::Transaction& tx) {
        for (int i = 0; i < docs; ++i) {
            const std::string rel =
                "notes/" + std::to_string(i % 100) + "/d" + std::to_string(i) + ".md";
            const std::string text = body(rng, i);
            fs::create_directories((space_dir / rel).parent_path());
            std::ofstream(space_dir / rel, std::ios::binary) << text;
            const auto f = tx.query_one(
                "insert into files (project_id, rel_path, content_hash) "
                "values ($1, $2, 'h') returning id",
                {space, rel});
            tx.execute(
                "insert into pages (file_id, project_id, doc_id, rel_path, title, type, "
                "body_tsv) values ($1, $2, $3, $4, $5, $6, to_tsvector('simple', $7))",
                {f.uuid("id"), space, "D" + std::to_string(i), rel, "Document " + std::to_string(i),
                 i % 100 == 0 ? std::optional<std::string>("person") : std::nullopt, text});
        }
        // 50,000 links for the graph (five from each document).
        const int links = docs * 5;
        tx.execute(
            "insert into links (project_id, src_doc_id, raw_target, dst_doc_id, prop_key) "
            "select $1, 'D' || (g % $2), 't', 'D' || ((g * 7919) % $2), case when g % 10 = "
            "0 then 'related' end from generate_series(1, $3) g",
            {space, static_cast<std::int64_t>(docs), static_cast<std::int64_t>(links)});
    });
    pool.execute("vacuum analyze pages");
    for (int k = 0; k < 20; ++k)
        std::ofstream(space_dir / "Knowledge" / ("k" + std::to_string(k) + ".md"))
            << "- [2025-01-02] @document (high): x\n";

    struct Query {
        const char* label;
        std::string ours, rg;
    };
    const Query queries[] = {{"rare word", "zanzibar", "zanzibar"},
                             {"common word", "team", "team"},
                             {"quoted phrase", "\"quick brown fox\"", "quick brown fox"}};
    for (const auto& q : queries) {
        std::size_t hits = 0;
        std::vector<double> ours, base;
        for (int r = 0; r < 3; ++r) (void)graph::search_doc_bodies(pool, space, q.ours);  // warm
        if (std::getenv("HALVO_BENCH_EXPLAIN"))
            for (const auto& row : pool.query(
                     "explain analyze select rel_path from pages where project_id = $1 and "
                     "collection_id is null and body_tsv @@ websearch_to_tsquery('simple', $2) "
                     "order by ts_rank(body_tsv, websearch_to_tsquery('simple', $2)) desc, "
                     "rel_path limit 200",
                     {space, q.ours}))
                std::printf("  %s\n", row.text("QUERY PLAN").c_str());
        for (int r = 0; r < runs; ++r) {
            const auto t0 = Clock::now();
            hits = graph::search_doc_bodies(pool, space, q.ours).size();
            ours.push_back(ms_since(t0));
        }
        const std::string cmd =
            "rg -l -i -w '" + q.rg + "' '" + space_dir.string() + "' >/dev/null";
        for (int r = 0; r < 3; ++r) (void)std::system(cmd.c_str());  // warm cache
        for (int r = 0; r < runs; ++r) {
            const auto t0 = Clock::now();
            (void)std::system(cmd.c_str());
            base.push_back(ms_since(t0));
        }
        const Stats o = stats(ours), b = stats(base);
        std::printf(
            "body search, %s over %d documents (%zu paths): ours p50 %.2f ms p95 %.2f ms; "
            "ripgrep p50 %.2f ms p95 %.2f ms\n",
            q.label, docs, hits, o.p50, o.p95, b.p50, b.p95);
        halvo::bench::print_figure(
            std::string("body search p50, ") + q.label + " (ripgrep baseline)", o.p50, b.p50, "ms",
            1);
        halvo::bench::print_limit_figure(std::string("body search p50, ") + q.label, o.p50, 20,
                                         "ms");
    }

    // graph_project: the three reads, the claim scan, building and finishing, serialisation.
    std::vector<double> sql, claims, finish, write, total, base;
    std::size_t bytes = 0, nodes = 0, edges = 0;
    for (int r = 0; r < std::max(5, runs / 4); ++r) {
        const auto t0 = Clock::now();
        const auto rows = graph::read_project_rows(pool, space);
        const auto t1 = Clock::now();
        const auto found = graph::scan_knowledge_claims(graph::space_folder_by_id(pool, space));
        const auto t2 = Clock::now();
        auto parts = graph::build_graph_from_rows(rows, found, space);
        auto g = graph::finish_graph(std::move(parts.nodes), std::move(parts.edges),
                                     graph::kProjectNodeLimit);
        const auto t3 = Clock::now();
        const std::string text = rec::write(g);
        const auto t4 = Clock::now();
        auto d = [](auto a, auto b) {
            return std::chrono::duration<double, std::milli>(b - a).count();
        };
        sql.push_back(d(t0, t1));
        claims.push_back(d(t1, t2));
        finish.push_back(d(t2, t3));
        write.push_back(d(t3, t4));
        total.push_back(d(t0, t4));
        bytes = text.size();
        nodes = g.nodes.size();
        edges = g.edges.size();
        // Baseline: the same three statements with their rows left undecoded.
        const auto b0 = Clock::now();
        (void)pool.query("select id, rel_path, name from collections where project_id = $1",
                         {space});
        (void)pool.query(
            "select doc_id, rel_path, title, type, icon_color, aliases, collection_id "
            "from pages where project_id = $1 and valid and not archived",
            {space});
        (void)pool.query(
            "select src_doc_id, dst_doc_id, prop_key from links where project_id = $1 "
            "and dst_doc_id is not null and coalesce(dst_project_id, project_id) = $1",
            {space});
        base.push_back(ms_since(b0));
    }
    std::printf(
        "graph_project on %d pages and %d links: %.1f ms (sql %.1f, claim scan %.1f, "
        "build+finish %.1f, serialisation %.1f); %zu nodes, %zu edges, JSON %zu bytes\n",
        docs, docs * 5, stats(total).p50, stats(sql).p50, stats(claims).p50, stats(finish).p50,
        stats(write).p50, nodes, edges, bytes);
    halvo::bench::print_figure("graph_project (the three statements alone as baseline)",
                               stats(total).p50, stats(base).p50, "ms", 2);
    pool.close();
    server.stop();
    fs::remove_all(root);
    return 0;
}
