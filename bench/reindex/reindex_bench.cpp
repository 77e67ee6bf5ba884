// reindex_from_head on generated Spaces of 2,000 and 10,000 pages (five links each, one in ten
// broken), in rows per second, beside the floor of walking the same tree and reading every blob.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "db/db_test_support.hpp"
#include "git/repository.hpp"
#include "git/staging.hpp"
#include "migrations/migration_set.hpp"
#include "reindex/head_reindex.hpp"
#include "reindex/rebuild.hpp"
#include "support/figure.hpp"
#include "support/local_index.hpp"
#include "support/test_support.hpp"
#include "vault/link_targets.hpp"
#include "vault/path_helpers.hpp"

namespace fs = std::filesystem;
using namespace halvo;
using SteadyClock = std::chrono::steady_clock;

namespace {

double seconds_since(SteadyClock::time_point t0) {
    return std::chrono::duration<double>(SteadyClock::now() - t0).count();
}

std::string page(int i, int n, std::mt19937& rng) {
    std::string text =
        "---\nid: P" + std::to_string(i) + "\ntitle: Page " + std::to_string(i) + "\n---\n";
    for (int l = 0; l < 5; ++l) {
        const bool broken = rng() % 10 == 0;
        text +=
            "Line " + std::to_string(l) + " links [[" +
            (broken ? "Nowhere " + std::to_string(rng()) : "Page " + std::to_string(rng() % n)) +
            "]] among some words of text.\n";
    }
    return text;
}

// The floor: HEAD's tree walked in pre-order and every blob read, nothing else.
std::size_t walk_and_read(const fs::path& folder) {
    auto repo = git::open_exact(folder);
    auto tree = git::head_tree(repo);
    struct State {
        git_repository* repo;
        std::size_t files = 0, bytes = 0;
    } st{repo.get()};
    git_tree_walk(
        tree.get(), GIT_TREEWALK_PRE,
        [](const char*, const git_tree_entry* e, void* p) {
            auto& s = *static_cast<State*>(p);
            if (git_tree_entry_type(e) != GIT_OBJECT_BLOB) return 0;
            git::Blob blob;
            if (git_blob_lookup(blob.out(), s.repo, git_tree_entry_id(e)) != 0) return 0;
            std::string bytes(static_cast<const char*>(git_blob_rawcontent(blob.get())),
                              git_blob_rawsize(blob.get()));
            s.bytes += bytes.size();
            ++s.files;
            return 0;
        },
        &st);
    return st.files;
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<int> sizes = {2'000, 10'000};
    if (argc > 1) sizes = {std::max(100, std::atoi(argv[1]))};
    test::TempDir dir("halvo-reindex-bench");
    auto local_index = bench::start_local_index(dir.path() / "server", "bench");
    db::PgServer& server = *local_index;
    auto pool = db::open_interactive_pool(server.url("bench"));
    const Uuid ws =
        pool.query_one("insert into workspaces (name, root_path) values ('W', $1) returning id",
                       {dir.path().string()})
            .uuid("id");

    for (int n : sizes) {
        const std::string slug = "space-" + std::to_string(n);
        const fs::path folder = dir.path() / slug;
        std::mt19937 rng(42);
        for (int i = 0; i < n; ++i) {
            const fs::path p =
                folder / ("f" + std::to_string(i % 40)) / ("page-" + std::to_string(i) + ".md");
            fs::create_directories(p.parent_path());
            test::write_text(p, page(i, n, rng));
        }
        {
            auto repo = git::init_on_main(folder);
            auto index = git::open_index(repo);
            for (const auto& rel : vault::list_space_files(folder)) git::add_path(index, rel);
            git::write_index(index);
            git::commit_index(repo, "halvo: generated", "Bench", "bench@example.com");
        }
        const Uuid id = pool.query_one(
                                "insert into projects (workspace_id, name, slug) values "
                                "($1, $2, $2) returning id",
                                {ws, slug})
                            .uuid("id");
        const spaces::Workspace workspace{ws, std::nullopt, "W", dir.path().string()};
        const spaces::Project space{id,        ws,           slug,         slug,
                                    "managed", std::nullopt, std::nullopt, std::nullopt};

        auto t0 = SteadyClock::now();
        const auto walked = walk_and_read(folder);
        const double floor_s = seconds_since(t0);

        vault::clear_link_target_cache();
        t0 = SteadyClock::now();
        const auto paths = reindex::reindex_from_head(pool, workspace, space);
        const double ours_s = seconds_since(t0);
        const auto links =
            pool.query_one("select count(*) as n from links where project_id = $1", {id})
                .int64("n");
        std::printf(
            "reindex of %d pages: %llu paths, %lld links, %.2f s; walk of %zu blobs %.3f s\n", n,
            static_cast<unsigned long long>(paths), static_cast<long long>(links), ours_s, walked,
            floor_s);
        // The share of the rebuild (pages, collections and links derived again) in that time.
        t0 = SteadyClock::now();
        reindex::rebuild_project_index(pool, workspace, space);
        std::printf("  of which a whole-Space rebuild alone takes %.2f s\n", seconds_since(t0));
        bench::print_figure("reindex_from_head of " + std::to_string(n) +
                                " pages vs a plain tree walk with blob reads",
                            static_cast<double>(paths) / ours_s,
                            static_cast<double>(walked) / floor_s, "rows/s", 0.01,
                            bench::Better::higher);
    }
    return 0;
}
