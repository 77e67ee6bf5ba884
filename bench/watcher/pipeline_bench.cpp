// Indexing benchmarks beside git's own tool in the same run: committing a batch of 64 changed
// documents (against `git add` + `git commit` of the same files), and the full cold index of a
// 10,000-document Space (against `git add -A && git commit` of the same tree).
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
#include "support/local_index.hpp"
#include "support/timing.hpp"
#include "watcher/indexing.hpp"

namespace fs = std::filesystem;
using namespace halvo;
using Clock = std::chrono::steady_clock;

namespace {

using bench::ms_since;
using bench::sh;

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

std::string doc(int i, int round) {
    std::string body = "---\nid: D" + std::to_string(i) + "\ntitle: Document " + std::to_string(i) +
                       "\n---\n\n# Document " + std::to_string(i) + " (" + std::to_string(round) +
                       ")\n\n";
    // Paragraphs of four linked sentences, as a page is written.
    for (int sentence = 1; body.size() < 4096; ++sentence) {
        body += "Some words about [[Document " + std::to_string((i * 7 + 3) % 10000) +
                "]] and the plan for the week.";
        body += sentence % 4 == 0 ? "\n\n" : " ";
    }
    return body + "\n";
}

void write(const fs::path& p, const std::string& text) {
    fs::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << text;
}

std::string rel_of(int i) {
    return "notes/" + std::to_string(i % 100) + "/doc" + std::to_string(i) + ".md";
}

struct Bench {
    fs::path root;
    db::PgServer* server = nullptr;
    std::optional<db::Pool> pool;
    spaces::Workspace ws;
    watcher::Author author;
    int next_db = 0;

    // A fresh database, a workspace and one managed Space "s" with its repository.
    watcher::SpaceRow fresh_space(const std::string& name) {
        if (pool) pool->close();
        std::string db = "b" + std::to_string(++next_db);
        auto c =
            db::Connection::open(server->url("postgres"), Clock::now() + std::chrono::seconds(30));
        c->execute("create database " + db::quote_identifier(db) + " template template_index");
        pool.emplace(db::open_interactive_pool(server->url(db)));
        ws.root_path = (root / name).string();
        fs::create_directories(root / name / "s");
        ws.id = pool->query_one(
                        "insert into workspaces (name, root_path) values ('W', $1) returning id",
                        {ws.root_path})
                    .uuid("id");
        auto row = pool->query_one(
            "insert into projects (workspace_id, name, slug, mode, space_kind) values ($1, 's', "
            "'s', 'managed', 'team') returning id, workspace_id, name, slug, mode, root_path, "
            "space_kind",
            {ws.id});
        git::init_on_main(root / name / "s");
        return spaces::project_from_row(row);
    }
};

}  // namespace

int main(int argc, char** argv) {
    int docs = argc > 1 ? std::max(64, std::atoi(argv[1])) : 10000;
    int rounds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 5;
    char tmpl[] = "/tmp/halvo-watcher-bench-XXXXXX";
    fs::path root = ::mkdtemp(tmpl);
    std::FILE* quiet = std::freopen("/dev/null", "a", stderr);
    (void)quiet;
    auto local_index = bench::start_local_index(root, "template_index");
    db::PgServer& server = *local_index;
    Bench b;
    b.root = root;
    b.server = &server;
    b.author.name = "Bench";
    b.author.email = "bench@example.com";

    // 1. A batch of 64 changed documents.
    b.fresh_space("batch");
    std::vector<std::string> paths;
    for (int i = 0; i < 64; ++i) {
        write(root / "batch/s" / rel_of(i), doc(i, 0));
        paths.push_back("s/" + rel_of(i));
    }
    watcher::IndexContext ctx{*b.pool, nullptr, nullptr};
    watcher::index_changed_paths(ctx, b.ws, paths, b.author, false);
    sh("cp -a '" + (root / "batch/s").string() + "' '" + (root / "batch-git").string() + "'");
    std::string git_files;
    for (int i = 0; i < 64; ++i) git_files += " '" + rel_of(i) + "'";
    std::vector<double> ours, theirs;
    for (int round = 1; round <= rounds; ++round) {
        for (int i = 0; i < 64; ++i) {
            write(root / "batch/s" / rel_of(i), doc(i, round));
            write(root / "batch-git" / rel_of(i), doc(i, round));
        }
        auto t0 = Clock::now();
        auto out = watcher::index_changed_paths(ctx, b.ws, paths, b.author, false);
        ours.push_back(ms_since(t0));
        if (out.size() != 64) return 1;
        t0 = Clock::now();
        sh("cd '" + (root / "batch-git").string() + "' && git add" + git_files +
           " && git -c user.name=B -c user.email=b@b commit -q -m round");
        theirs.push_back(ms_since(t0));
    }
    double o = median(ours), t = median(theirs);
    std::printf(
        "figure: commit a batch of 64 changed documents: ours %.1f ms, baseline %.1f ms, "
        "ratio %.2f (target <= 1)\n",
        o, t, o / t);

    // 2. The cold index of a whole Space.
    b.fresh_space("cold");
    paths.clear();
    for (int i = 0; i < docs; ++i) {
        write(root / "cold/s" / rel_of(i), doc(i, 0));
        paths.push_back("s/" + rel_of(i));
    }
    sh("cp -a '" + (root / "cold/s").string() + "' '" + (root / "cold-git").string() + "'");
    watcher::IndexContext cold{*b.pool, nullptr, nullptr};
    auto t0 = Clock::now();
    auto out = watcher::index_changed_paths(cold, b.ws, paths, b.author, false);
    o = ms_since(t0);
    if (out.size() != static_cast<std::size_t>(docs)) return 1;
    t0 = Clock::now();
    sh("cd '" + (root / "cold-git").string() +
       "' && git add -A && git -c user.name=B -c user.email=b@b commit -q -m all");
    t = ms_since(t0);
    std::printf(
        "figure: cold index of a %d-document Space: ours %.0f ms, baseline %.0f ms, "
        "ratio %.2f (target <= 1)\n",
        docs, o, t, o / t);

    b.pool->close();
    server.stop();
    fs::remove_all(root);
    return 0;
}
