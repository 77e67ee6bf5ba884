// The reindex from the repository head on real repositories: a generated Space rebuilt from HEAD
// alone holds the rows an incremental indexing gave; the rows HEAD and the folder no longer carry
// go, the others stay; the walk's gates; an unborn HEAD; the reseed of an empty index.
#include <gtest/gtest.h>
#include <unistd.h>

#include <nlohmann/json.hpp>
#include <sstream>
#include <thread>

#include "core/hash.hpp"
#include "reindex/head_reindex.hpp"
#include "reindex/rebuild.hpp"
#include "reindex_fixture.hpp"
#include "vault/file_rows.hpp"

namespace halvo::reindex {
namespace {

class HeadReindex : public test::ReindexFixture {
  protected:
    std::vector<std::string> file_rows(const Uuid& s) {
        std::vector<std::string> out;
        for (const auto& f : vault::list_indexed_files(pool(), s)) out.push_back(f.rel_path);
        std::sort(out.begin(), out.end());
        return out;
    }
    // Stages bytes straight into the index (names this disk could not hold as the tree has them,
    // files that are not in the folder) and commits.
    std::string commit_buffers(const std::string& slug,
                               const std::vector<std::pair<std::string, std::string>>& files) {
        auto repo = git::init_on_main(folder(slug));
        auto index = git::open_index(repo);
        for (const auto& [path, bytes] : files)
            git::add_from_buffer(index, git::index_entry_for_path(path), bytes);
        git::write_index(index);
        return git::commit_index(repo, "halvo: buffers", "Ada", "ada@example.com").id;
    }
};

TEST_F(HeadReindex, AWipedIndexComesBackFromHeadAsTheIncrementalIndexingLeftIt) {
    auto s = add_space("g");
    generate("g", 11, 80);
    const auto head = commit_all("g");
    index_all(s, "g", head);
    settle_links(s, "g");
    const auto incremental = tables();

    // Everything of the Space gone, files included: the head alone brings it back.
    pool().execute("delete from files where project_id = $1", {s});
    pool().execute("delete from collections where project_id = $1", {s});
    pool().execute("delete from links where project_id = $1", {s});
    vault::clear_link_target_cache();
    EXPECT_TRUE(reseed_if_empty(pool(), workspace_row(), space_row(s, "g")));
    auto again = tables();
    // File rows are new rows (new ids); compare them without their ids.
    auto strip_ids = [](const std::string& rows) {
        std::string out;
        std::istringstream in(rows);
        std::vector<std::string> lines;
        for (std::string line; std::getline(in, line);) {
            auto j = nlohmann::json::parse(line);
            j.erase("id");
            j.erase("created_at");
            lines.push_back(j.dump());
        }
        std::sort(lines.begin(), lines.end());
        for (auto& l : lines) out += l + "\n";
        return out;
    };
    EXPECT_EQ(strip_ids(again["files"]), strip_ids(incremental.at("files")));
    for (const char* t : {"collections", "views", "links"})
        EXPECT_EQ(again[t], incremental.at(t)) << t;
    // Pages point at the new file rows; the rest of each row is the same.
    auto pages_without_file = [&] {
        std::vector<std::string> out;
        for (const auto& row :
             pool().query("select to_jsonb(p) - array['id','file_id','collection_id','created_at',"
                          "'updated_at'] as r from pages p order by doc_id"))
            out.push_back(row.json("r"));
        return out;
    };
    const auto pages_now = pages_without_file();
    EXPECT_EQ(pages_now.size(), 80u);
    // A second reindex of the unchanged head changes no row at all.
    EXPECT_EQ(reindex_from_head(pool(), workspace_row(), space_row(s, "g")),
              vault::list_space_files(folder("g")).size());
    EXPECT_EQ(tables(), again);
    EXPECT_EQ(pages_without_file(), pages_now);
    // A non-empty index is not reseeded.
    EXPECT_FALSE(reseed_if_empty(pool(), workspace_row(), space_row(s, "g")));
}

TEST_F(HeadReindex, RowsGoOnlyWhenNeitherHeadNorTheFolderHoldsThem) {
    auto s = add_space("s");
    test::write_text(folder("s") / "kept.md", "---\nid: K\n---\n");
    test::write_text(folder("s") / "deleted-in-head.md", "---\nid: D\n---\n");
    test::write_text(folder("s") / "gone.md", "---\nid: G\n---\n");
    commit_all("s");
    index_all(s, "s", "old");
    // Never committed: no last commit.
    vault::upsert_local_only_file(pool(), s, "local.bin", "h", "oversize");
    // A later head without two files; one of them is still in the folder.
    auto repo = git::open_exact(folder("s"));
    auto index = git::open_index(repo);
    git::remove_path(index, "deleted-in-head.md");
    git::remove_path(index, "gone.md");
    git::write_index(index);
    const auto head = git::commit_index(repo, "halvo: delete", "Ada", "ada@example.com").id;
    std::filesystem::remove(folder("s") / "gone.md");
    EXPECT_EQ(reindex_from_head(pool(), workspace_row(), space_row(s, "s")), 1u);
    EXPECT_EQ(file_rows(s),
              (std::vector<std::string>{"deleted-in-head.md", "kept.md", "local.bin"}));
    EXPECT_EQ(vault::get_indexed_file(pool(), s, "kept.md")->last_commit, head);
    EXPECT_EQ(count("select count(*) as n from pages where doc_id = 'G'"), 0);

    // A head without any file: every committed row whose file is gone from the folder goes too.
    std::filesystem::remove(folder("s") / "kept.md");
    git::remove_path(index, "kept.md");
    git::write_index(index);
    git::commit_index(repo, "halvo: empty", "Ada", "ada@example.com");
    EXPECT_EQ(reindex_from_head(pool(), workspace_row(), space_row(s, "s")), 0u);
    EXPECT_EQ(file_rows(s), (std::vector<std::string>{"deleted-in-head.md", "local.bin"}));
}

TEST_F(HeadReindex, TheWalkPassesOverWhatTheIndexMustNotHold) {
    auto s = add_space("w");
    std::filesystem::create_directories(folder("w") / "real");
    commit_buffers("w", {{"a.md", "---\nid: A\n---\n"},
                         {"venv/pyvenv.cfg", "home = /usr\n"},
                         {"venv/lib/site.md", "---\nid: V\n---\n"},
                         {"node_modules/x.md", "---\nid: N\n---\n"},
                         {"notes/con.md", "---\nid: C\n---\n"},
                         {"notes/trail.", "x"},
                         {"\xff\xfe.md", "---\nid: BAD\n---\n"},
                         {"linked/inner.md", "---\nid: L\n---\n"},
                         {"big.md", std::string(3u << 20, 'x')}});
    ASSERT_EQ(::symlink((folder("w") / "real").c_str(), (folder("w") / "linked").c_str()), 0);
    // A row that was indexed before the folder became a link goes with the reindex.
    vault::upsert_file_row(pool(), s, "linked/old.md", "h", std::string("c0"));
    EXPECT_EQ(reindex_from_head(pool(), workspace_row(), space_row(s, "w")), 2u);
    EXPECT_EQ(file_rows(s), (std::vector<std::string>{"a.md", "big.md"}));
    // The blob's bytes reach the index as the tree holds them.
    EXPECT_EQ(vault::get_indexed_file(pool(), s, "big.md")->content_hash,
              hash::sha256_hex(std::string(3u << 20, 'x')));
}

TEST_F(HeadReindex, UnbornHeadsAndMissingRepositories) {
    auto s = add_space("u");
    vault::upsert_file_row(pool(), s, "x.md", "h", std::string("c0"));
    // No repository at all.
    try {
        reindex_from_head(pool(), workspace_row(), space_row(s, "u"));
        ADD_FAILURE() << "no error";
    } catch (const Error& e) {
        EXPECT_EQ(e.outermost(), "open the project repo");
    }
    // A repository without a commit: 0, and no row changes.
    git::init_on_main(folder("u"));
    EXPECT_EQ(reindex_from_head(pool(), workspace_row(), space_row(s, "u")), 0u);
    EXPECT_EQ(file_rows(s), std::vector<std::string>{"x.md"});
    EXPECT_EQ(read_head_commit(folder("u")), std::nullopt);
    EXPECT_EQ(read_head_commit(folder("nowhere")), std::nullopt);
}

TEST_F(HeadReindex, ReindexesOfOneSpaceRunOneAfterTheOther) {
    auto s = add_space("c");
    generate("c", 3, 40);
    commit_all("c");
    // The lock is taken: a reindex waits for it.
    auto lock = head_rescan_lock(s);
    EXPECT_EQ(lock, head_rescan_lock(s));
    lock->lock();
    std::atomic<bool> done{false};
    std::thread t([&] {
        reindex_from_head(pool(), workspace_row(), space_row(s, "c"));
        done = true;
    });
    while (lock->queued() < 2) std::this_thread::yield();
    EXPECT_FALSE(done);
    lock->unlock();
    t.join();
    EXPECT_TRUE(done);
    EXPECT_EQ(count("select count(*) as n from files where project_id = $1", {s}), 43);
}

}  // namespace
}  // namespace halvo::reindex
