// A page saved through the document store (guarded write with a base, index rows, one commit)
// beside the same bytes written to a temporary file, renamed over the page and committed with
// `git add` + `git commit`, in the same run (both writes fsync the temporary file): p50 and p95 for
// a 10 KB and a 1 MB page.
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "db/pool.hpp"
#include "db/server.hpp"
#include "git/git.hpp"
#include "migrations/migration_set.hpp"
#include "platform/fs.hpp"
#include "support/local_index.hpp"
#include "support/timing.hpp"
#include "wiki/doc_text.hpp"
#include "wiki/doc_write.hpp"

namespace fs = std::filesystem;
using namespace halvo;
using Clock = std::chrono::steady_clock;

namespace {

using bench::ms_since;
using bench::percentile;
using bench::sh;

// Paragraphs of eight sentences, each with a link, as a long page is written.
std::string body_of(std::size_t bytes, int round) {
    std::string body = "# Round " + std::to_string(round) + "\n\n";
    for (int sentence = 1; body.size() < bytes; ++sentence) {
        body += "Words about the plan, the week and [[Another page]].";
        body += sentence % 8 == 0 ? "\n\n" : " ";
    }
    return body;
}

}  // namespace

int main(int argc, char** argv) {
    int rounds = argc > 1 ? std::max(5, std::atoi(argv[1])) : 40;
    char tmpl[] = "/tmp/halvo-doc-save-bench-XXXXXX";
    fs::path root = ::mkdtemp(tmpl);
    std::FILE* quiet = std::freopen("/dev/null", "a", stderr);
    (void)quiet;
    auto local_index = bench::start_local_index(root, "bench");
    db::PgServer& server = *local_index;
    auto pool = db::open_interactive_pool(server.url("bench"));
    const fs::path ws_root = root / "ws";
    fs::create_directories(ws_root / "s");
    git::init_on_main(ws_root / "s");
    pool.execute("insert into users (name, email) values ('Bench', 'bench@example.com')");
    auto ws =
        pool.query_one("insert into workspaces (name, root_path) values ('W', $1) returning id",
                       {ws_root.string()})
            .uuid("id");
    auto space = pool.query_one(
                         "insert into projects (workspace_id, name, slug, mode, space_kind) values "
                         "($1, 's', 's', 'managed', 'team') returning id",
                         {ws})
                     .uuid("id");
    const fs::path baseline = root / "baseline";
    fs::create_directories(baseline);
    sh("git -C '" + baseline.string() + "' init -q");

    const auto& svc = wiki::default_doc_services();
    for (std::size_t size : {std::size_t{10 * 1024}, std::size_t{1024 * 1024}}) {
        const std::string rel = "page-" + std::to_string(size) + ".md";
        std::ofstream(ws_root / "s" / rel, std::ios::binary) << "---\nid: P\ntitle: Page\n---\n";
        std::string base = wiki::doc_fingerprint("---\nid: P\ntitle: Page\n---\n");
        std::vector<double> ours, theirs;
        for (int round = 0; round < rounds; ++round) {
            const std::string body = body_of(size, round);
            auto t0 = Clock::now();
            auto rec = wiki::guarded_doc_write(svc, pool, space, rel, "Page", body, std::nullopt,
                                               std::nullopt, {wiki::WriteGuard::Kind::Base, base});
            ours.push_back(ms_since(t0));
            base = rec.save_base;

            // The same bytes the save wrote, landed by hand and committed by git.
            std::ifstream in(ws_root / "s" / rel, std::ios::binary);
            const std::string bytes((std::istreambuf_iterator<char>(in)), {});
            t0 = Clock::now();
            platform::write_file_atomic(baseline / rel, bytes);
            sh("cd '" + baseline.string() + "' && git add '" + rel +
               "' && git -c user.name=B -c user.email=b@b commit -q -m save");
            theirs.push_back(ms_since(t0));
        }
        const char* label = size < 1024 * 1024 ? "10 KB" : "1 MB";
        std::printf(
            "figure: save a %s page p50: ours %.1f ms, baseline %.1f ms, ratio %.2f (target <= "
            "1)\n",
            label, percentile(ours, 0.5), percentile(theirs, 0.5),
            percentile(ours, 0.5) / percentile(theirs, 0.5));
        std::printf(
            "figure: save a %s page p95: ours %.1f ms, baseline %.1f ms, ratio %.2f (target <= "
            "1)\n",
            label, percentile(ours, 0.95), percentile(theirs, 0.95),
            percentile(ours, 0.95) / percentile(theirs, 0.95));
    }
    pool.close();
    server.stop();
    fs::remove_all(root);
    return 0;
}
