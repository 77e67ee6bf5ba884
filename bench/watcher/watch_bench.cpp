// The watcher beside the kernel's own delivery in the same run: save-to-index latency of one saved
// document and of a 500-file `git checkout` (against a bare recursive inotify watch of the same
// changes plus the 150 ms quiet period, the floor), and the warm restart reconcile of an unchanged
// Space (against `git status` on it).
#include <stdlib.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "db/pool.hpp"
#include "db/server.hpp"
#include "git/git.hpp"
#include "identity/identity.hpp"
#include "migrations/migration_set.hpp"
#include "platform/fs_watch.hpp"
#include "support/figure.hpp"
#include "support/local_index.hpp"
#include "support/timing.hpp"
#include "watcher/batch_events.hpp"
#include "watcher/indexing.hpp"
#include "watcher/reconcile.hpp"
#include "watcher/workspace_watch.hpp"

namespace fs = std::filesystem;
using namespace halvo;
using Steady = std::chrono::steady_clock;

namespace {

using bench::ms_since;
using bench::percentile;
using bench::sh;

void write(const fs::path& p, const std::string& text) {
    fs::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << text;
}
std::string doc(int i, int round) {
    std::string body = "---\nid: D" + std::to_string(i) + "\ntitle: Document " + std::to_string(i) +
                       "\n---\n\n# Document " + std::to_string(i) + " (" + std::to_string(round) +
                       ")\n\n";
    while (body.size() < 2048) body += "Some words about the plan for the week. ";
    return body + "\n";
}
std::string rel_of(int i) {
    return "notes/" + std::to_string(i % 50) + "/doc" + std::to_string(i) + ".md";
}

// Counts the paths a bare recursive watch reports, for the baseline.
struct KernelWatch {
    std::mutex mu;
    std::set<std::string> seen;
    std::unique_ptr<platform::RecursiveWatch> watch;
    explicit KernelWatch(const fs::path& root) {
        watch = std::make_unique<platform::RecursiveWatch>(
            [this](const platform::FsWatchResult& r) {
                if (!r.event) return;
                std::lock_guard lk(mu);
                for (const auto& p : r.event->paths) seen.insert(p.string());
            },
            [](std::string_view rel) { return rel.ends_with(".git"); });
        watch->watch(root);
    }
    std::size_t count() {
        std::lock_guard lk(mu);
        return seen.size();
    }
    void clear() {
        std::lock_guard lk(mu);
        seen.clear();
    }
};

template <class F>
double wait_until(Steady::time_point t0, F&& done) {
    while (!done()) std::this_thread::sleep_for(std::chrono::microseconds(200));
    return ms_since(t0);
}

}  // namespace

int main(int argc, char** argv) {
    const int docs = argc > 1 ? std::max(100, std::atoi(argv[1])) : 10000;
    const int rounds = argc > 2 ? std::max(3, std::atoi(argv[2])) : 20;
    char tmpl[] = "/tmp/halvo-watch-bench-XXXXXX";
    fs::path root = ::mkdtemp(tmpl);
    std::FILE* quiet = std::freopen("/dev/null", "a", stderr);
    (void)quiet;
    auto local_index = bench::start_local_index(root, "index");
    db::PgServer& server = *local_index;
    db::Pool pool = db::open_interactive_pool(server.url("index"));
    auto author = identity::get_or_create_identity(pool, "Bench", "bench@example.com");
    spaces::Workspace ws;
    ws.name = "W";
    ws.root_path = (root / "ws").string();
    fs::create_directories(root / "ws/s");
    ws.id = pool.query_one("insert into workspaces (name, root_path) values ('W', $1) returning id",
                           {ws.root_path})
                .uuid("id");
    auto space = spaces::project_from_row(pool.query_one(
        "insert into projects (workspace_id, name, slug, mode, space_kind) values ($1, 's', 's', "
        "'managed', 'team') returning id, workspace_id, name, slug, mode, root_path, space_kind",
        {ws.id}));
    git::init_on_main(root / "ws/s");
    watcher::IndexContext ctx{pool, nullptr, nullptr};
    auto hash_of = [&](const std::string& rel) {
        auto r = pool.query_opt(
            "select content_hash from files where project_id = $1 and "
            "rel_path = $2",
            {space.id, rel});
        return r ? r->text("content_hash") : std::string();
    };

    // 1. One saved document, and 2. a 500-file checkout, through the running watch.
    {
        watcher::CoalescerHooks hooks;
        hooks.clock = &system_clock();
        hooks.apply_batch = [&](const watcher::ChangeBatch& batch) {
            return watcher::process_event_batch(batch, ctx, ws, author, {}, {});
        };
        hooks.spawn_reconcile = [] {};
        auto watch = watcher::start_workspace_watch(ws, hooks);
        fs::create_directories(root / "kernel");
        KernelWatch kernel(root / "kernel");
        write(root / "ws/s/one.md", doc(1, 0));
        while (hash_of("one.md").empty()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        std::vector<double> ours, theirs;
        for (int round = 1; round <= rounds; ++round) {
            const std::string before = hash_of("one.md");
            auto t0 = Steady::now();
            write(root / "ws/s/one.md", doc(1, round));
            ours.push_back(wait_until(t0, [&] { return hash_of("one.md") != before; }));
            kernel.clear();
            t0 = Steady::now();
            write(root / "kernel/one.md", doc(1, round));
            theirs.push_back(wait_until(t0, [&] { return kernel.count() > 0; }) +
                             static_cast<double>(watcher::kQuietPeriod.count()));
        }
        bench::print_figure("save-to-index latency of one document, p50", percentile(ours, 0.5),
                            percentile(theirs, 0.5), "ms", 1.5);
        bench::print_figure("save-to-index latency of one document, p95", percentile(ours, 0.95),
                            percentile(theirs, 0.95), "ms", 1.5);

        // A branch holding 500 more documents, made in a clone so the watch sees only the
        // checkout, then checked out in the Space.
        const fs::path spacedir = root / "ws/s";
        const fs::path maker = root / "maker";
        const std::string id = " -c user.name=B -c user.email=b@b ";
        sh("git clone -q '" + spacedir.string() + "' '" + maker.string() + "'");
        for (int i = 0; i < 500; ++i) write(maker / rel_of(i), doc(i, 1));
        sh("git -C '" + maker.string() + "'" + id + "add -A");
        sh("git -C '" + maker.string() + "'" + id + "commit -q -m other");
        sh("git -C '" + spacedir.string() + "' fetch -q '" + maker.string() + "' HEAD:other");
        auto notes = [&] {
            return pool
                .query_one(
                    "select count(*) as n from files where project_id = $1 and "
                    "rel_path like 'notes/%'",
                    {space.id})
                .int64("n");
        };
        auto t0 = Steady::now();
        if (std::system(("git -C '" + spacedir.string() + "' checkout -q other").c_str()) == 0) {
            double ours_checkout = wait_until(t0, [&] { return notes() == 500; });
            sh("git clone -q '" + spacedir.string() + "' '" + (root / "kernel/repo").string() +
               "'");
            sh("git -C '" + (root / "kernel/repo").string() + "' checkout -q main");
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
            kernel.clear();
            t0 = Steady::now();
            sh("git -C '" + (root / "kernel/repo").string() + "' checkout -q other");
            double theirs_checkout = wait_until(t0, [&] { return kernel.count() >= 500; }) +
                                     static_cast<double>(watcher::kQuietPeriod.count());
            bench::print_figure("index a 500-file git checkout", ours_checkout, theirs_checkout,
                                "ms", 3);
        } else {
            std::printf("bench: the checkout in the Space failed; no checkout figure\n");
        }
    }

    // 3. The warm restart of an unchanged Space.
    {
        std::vector<std::string> paths;
        for (int i = 0; i < docs; ++i) {
            write(root / "ws/s" / ("bulk/" + rel_of(i)), doc(i, 0));
            paths.push_back("s/bulk/" + rel_of(i));
        }
        watcher::index_changed_paths(ctx, ws, paths, author, false);
        watcher::ReconcileContext rctx{ctx, ws, {}, {}, {}};
        watcher::startup_reconcile(rctx);
        std::vector<double> ours, theirs;
        for (int round = 0; round < 3; ++round) {
            auto t0 = Steady::now();
            watcher::startup_reconcile(rctx);
            ours.push_back(ms_since(t0));
            t0 = Steady::now();
            sh("git -C '" + (root / "ws/s").string() + "' status --porcelain");
            theirs.push_back(ms_since(t0));
        }
        bench::print_figure(
            "warm restart of an unchanged " + std::to_string(docs) + "-document Space",
            percentile(ours, 0.5), percentile(theirs, 0.5), "ms", 3);
    }

    pool.close();
    server.stop();
    fs::remove_all(root);
    return 0;
}
