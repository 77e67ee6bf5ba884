// The rename of a document with 1,000 backlinks (the links retargeted to its title) and the move of
// a 2,000-document folder, each against `git mv` + `sed -i` + `git commit` of the same change on a
// copy of the same repository, with the commits each made.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "db/db_test_support.hpp"
#include "git/git.hpp"
#include "migrations/migration_set.hpp"
#include "path_moves/moves.hpp"
#include "platform/fs.hpp"
#include "support/figure.hpp"
#include "support/local_index.hpp"
#include "support/test_support.hpp"
#include "support/timing.hpp"
#include "vault/index_file.hpp"
#include "vault/link_targets.hpp"
#include "vault/path_helpers.hpp"

namespace fs = std::filesystem;
using namespace halvo;
using Clock = std::chrono::steady_clock;

namespace {

long commits(const fs::path& repo) {
    std::string out;
    FILE* p = ::popen(("git -C '" + repo.string() + "' rev-list --count HEAD").c_str(), "r");
    char buf[64];
    while (p && std::fgets(buf, sizeof buf, p)) out += buf;
    if (p) ::pclose(p);
    return std::atol(out.c_str());
}

}  // namespace

int main() {
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    test::TempDir dir("halvo-moves-bench");
    auto local_index = bench::start_local_index(dir.path() / "server", "bench");
    db::PgServer& server = *local_index;
    auto pool = db::open_interactive_pool(server.url("bench"));
    spaces::Workspace ws;
    ws.root_path = (dir.path() / "w").string();
    ws.id = pool.query_one("insert into workspaces (name, root_path) values ('W', $1) returning id",
                           {ws.root_path})
                .uuid("id");
    spaces::Project space;
    space.slug = space.name = "s";
    space.mode = "managed";
    space.workspace_id = ws.id;
    space.id = pool.query_one(
                       "insert into projects (workspace_id, name, slug) values ($1, 's', 's') "
                       "returning id",
                       {ws.id})
                   .uuid("id");
    const fs::path folder = fs::path(ws.root_path) / "s";
    fs::create_directories(folder / "notes");
    fs::create_directories(folder / "big");
    test::write_text(folder / "notes/hub.md", "---\nid: HUB\ntitle: Hub Page\n---\nthe hub\n");
    for (int i = 0; i < 1000; ++i)
        test::write_text(folder / "notes" / ("n" + std::to_string(i) + ".md"),
                         "---\nid: N" + std::to_string(i) + "\n---\nsee [[notes/hub]] here\n");
    for (int i = 0; i < 2000; ++i)
        test::write_text(folder / "big" / ("d" + std::to_string(i) + ".md"),
                         "---\nid: B" + std::to_string(i) + "\ntitle: Big " + std::to_string(i) +
                             "\n---\ntext\n");
    bench::sh("cd '" + folder.string() +
              "' && git init -q -b main && git add -A && git -c gc.auto=0 -c user.name=b -c "
              "user.email=b@b commit -qm start");
    {
        std::vector<std::string> bytes;
        const auto files = vault::list_space_files(folder);
        for (const auto& f : files) bytes.push_back(*platform::read_file(folder / f));
        std::vector<vault::FileToIndex> batch;
        for (std::size_t i = 0; i < files.size(); ++i) batch.push_back({files[i], bytes[i], {}});
        vault::index_files(pool, space.id, folder, batch, "c0");
        vault::reresolve_broken_links(pool);
    }
    const fs::path copy = dir.path() / "copy";
    bench::sh("cp -a '" + folder.string() + "' '" + copy.string() + "'");
    const path_moves::MoveContext ctx{
        pool, ws, space, {Uuid::v4(), std::nullopt, "Bench", "bench@example.com"}, nullptr};

    // Rename of the hub: its 1,000 backlinks by path become links by its title.
    long before = commits(folder);
    fs::rename(folder / "notes/hub.md", folder / "notes/hub-renamed.md");
    auto t0 = Clock::now();
    path_moves::index_file_rename(ctx, "notes/hub.md", "notes/hub-renamed.md");
    const double ours_rename = bench::seconds_since(t0);
    const long ours_rename_commits = commits(folder) - before;
    before = commits(copy);
    t0 = Clock::now();
    bench::sh(
        "cd '" + copy.string() +
        "' && git mv notes/hub.md notes/hub-renamed.md && sed -i 's/\\[\\[notes\\/hub\\]\\]/[[Hub "
        "Page]]/g' notes/n*.md && git add -A && git -c gc.auto=0 -c user.name=b -c "
        "user.email=b@b commit -qm rename");
    const double git_rename = bench::seconds_since(t0);
    const long git_rename_commits = commits(copy) - before;
    std::printf(
        "rename with 1000 backlinks: %ld commits (one per linking document, as each "
        "rewrite is committed on its own), baseline %ld\n",
        ours_rename_commits, git_rename_commits);
    bench::print_figure("rename a document with 1000 backlinks", ours_rename, git_rename, "s", 1);

    // Move of a folder of 2,000 documents.
    before = commits(folder);
    fs::rename(folder / "big", folder / "moved");
    t0 = Clock::now();
    path_moves::move_folder_in_index(ctx, "big", "moved");
    const double ours_move = bench::seconds_since(t0);
    const long ours_move_commits = commits(folder) - before;
    before = commits(copy);
    t0 = Clock::now();
    bench::sh(
        "cd '" + copy.string() +
        "' && git mv big moved && git -c gc.auto=0 -c user.name=b -c user.email=b@b commit -qm "
        "move");
    const double git_move = bench::seconds_since(t0);
    const long git_move_commits = commits(copy) - before;
    std::printf("move of a 2000-document folder: %ld commits, baseline %ld\n", ours_move_commits,
                git_move_commits);
    bench::print_figure("move a folder of 2000 documents", ours_move, git_move, "s", 1);
    pool.close();
    server.stop();
    return 0;
}
