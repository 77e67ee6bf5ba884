// The reconcile's repairs and the once-per-watch sweeps against the real server and repositories:
// stranded rows, committed pointers, the blob heal (with a stand-in blob store), the cache
// janitor's keep set, the orphan scrub with the SKILL.md repair, the body backfill, and the removal
// of one deleted path.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <utime.h>

#include "core/hash.hpp"
#include "identity/identity.hpp"
#include "pipeline_fixture.hpp"
#include "vault/file_rows.hpp"
#include "watcher/boot_sweeps.hpp"
#include "watcher/forget_path.hpp"
#include "watcher/reconcile.hpp"
#include "watcher/unchanged_files.hpp"

namespace halvo::watcher {
namespace {

namespace fs = std::filesystem;

class Sweeps : public test::PipelineFixture {
  protected:
    ReconcileContext rctx(BlobServices blobs = {}) {
        return ReconcileContext{ctx(), workspace, {}, {}, std::move(blobs)};
    }
    // A files row and its page, written directly (the index core's own page writer is not what is
    // tested here).
    std::string page(const Uuid& space, const std::string& rel, const std::string& doc) {
        auto file = vault::upsert_file_row(pool(), space, rel, "h", std::nullopt);
        pool().execute(
            "insert into pages (file_id, project_id, doc_id, rel_path) values ($1, $2, $3, $4)",
            {file, space, doc, rel});
        return doc;
    }
    void age(const fs::path& p, std::int64_t seconds) {
        auto t = std::time(nullptr) - seconds;
        struct utimbuf times {
            t, t
        };
        ::utime(p.c_str(), &times);
    }
};

TEST_F(Sweeps, StrandedRowsAreIndexedAgainAndPointerRowsRestored) {
    identity::get_or_create_identity(pool(), "Ada", "ada@example.com");
    auto space = add_space("wiki");
    write("wiki/a.md", "---\nid: A1\n---\na\n");
    index({"wiki/a.md"});
    // The repository is initialised again: its new HEAD has never seen a.md's commit.
    fs::remove_all(root() / "wiki/.git");
    git::init_on_main(root() / "wiki");
    EXPECT_TRUE(scan_stranded_files(rctx(), space, false).empty());  // no HEAD yet
    write("wiki/b.md", "---\nid: B1\n---\nb\n");
    index({"wiki/b.md"});
    EXPECT_EQ(scan_stranded_files(rctx(), space, false), (std::vector<std::string>{"a.md"}));
    EXPECT_EQ(std::get<1>(rows(space.id).at("a.md")), head("wiki"));
    EXPECT_EQ(tracked("wiki"), (std::vector<std::string>{"a.md", "b.md"}));
    EXPECT_TRUE(scan_stranded_files(rctx(), space, false).empty());

    // Two committed pointers without rows: one whose file is still the pointer (pulled), one whose
    // bytes are on disk (pending upload); a third whose file names another blob is left alone.
    const std::string big = std::string(2000, 'x');
    const std::string big_sha = hash::sha256_hex(big);
    auto pointer = [](const std::string& sha, std::size_t size) {
        return "kaddis-blob v1\nsha256 " + sha + "\nsize " + std::to_string(size) + "\n";
    };
    write("wiki/pulled.bin", pointer(std::string(64, 'a'), 10));
    write("wiki/local.bin", pointer(big_sha, big.size()));
    write("wiki/other.bin", pointer(std::string(64, 'b'), 10));
    git("wiki", "add pulled.bin local.bin other.bin");
    git("wiki", "-c user.name=A -c user.email=a@x commit -qm pointers");
    write("wiki/local.bin", big);
    write("wiki/other.bin", pointer(std::string(64, 'c'), 10));
    EXPECT_EQ(scan_blob_pointer_rows(rctx(), space), 2u);
    auto r = pool().query_one(
        "select blob_sha256, blob_uploaded, last_commit from files where project_id = $1 and "
        "rel_path = 'pulled.bin'",
        {space.id});
    EXPECT_EQ(r.text("blob_sha256"), std::string(64, 'a'));
    EXPECT_TRUE(r.boolean("blob_uploaded"));
    EXPECT_EQ(r.text("last_commit"), head("wiki"));
    EXPECT_FALSE(pool()
                     .query_one("select blob_uploaded from files where project_id = $1 and "
                                "rel_path = 'local.bin'",
                                {space.id})
                     .boolean("blob_uploaded"));
    EXPECT_FALSE(rows(space.id).count("other.bin"));
    // Nothing left to restore.
    EXPECT_EQ(scan_blob_pointer_rows(rctx(), space), 0u);
}

TEST_F(Sweeps, BlobHealFetchesMissingAndPointerFilesOnly) {
    auto space = add_space("wiki");
    const std::string sha = std::string(64, 'd');
    for (const auto& rel : {"missing.bin", "dir-gone/x.bin", "pointer.bin", "real.bin", "lost.bin"})
        pool().execute(
            "insert into files (project_id, rel_path, content_hash, blob_sha256, blob_uploaded) "
            "values ($1, $2, $3, $3, true)",
            {space.id, std::string(rel), sha});
    write("wiki/pointer.bin", "kaddis-blob v1\nsha256 " + sha + "\nsize 7\n");
    write("wiki/real.bin", "bytes");
    std::vector<std::string> fetched;
    std::vector<std::optional<std::uint64_t>> sizes;
    std::vector<std::string> reported;
    BlobServices blobs;
    blobs.fetch_blob = [&](const spaces::Project&, const fs::path&, const std::string& rel,
                           const std::string&, std::optional<std::uint64_t> size) {
        if (rel == "lost.bin") throw Error("not found").with_payload(HttpStatus{404});
        fetched.push_back(rel);
        sizes.push_back(size);
    };
    blobs.blob_report = [&](const std::string& s, const Uuid&) { reported.push_back(s); };
    auto healed = run_blob_heal(rctx(blobs), space, root() / "wiki");
    std::sort(fetched.begin(), fetched.end());
    EXPECT_EQ(fetched, (std::vector<std::string>{"missing.bin", "pointer.bin"}));
    EXPECT_EQ(healed.size(), 2u);
    EXPECT_EQ(reported, (std::vector<std::string>{sha}));
}

TEST_F(Sweeps, JanitorKeepsWhatRowsNameLocalOnlyIncluded) {
    auto space = add_space("wiki");
    const fs::path cache = root() / "wiki/.git/kaddis-blob-cache";
    fs::create_directories(cache);
    const std::string kept(64, 'a'), local(64, 'b'), stale(64, 'c'), young(64, 'e');
    pool().execute(
        "insert into files (project_id, rel_path, content_hash, blob_sha256) values ($1, 'k', $2, "
        "$2)",
        {space.id, kept});
    pool().execute(
        "insert into files (project_id, rel_path, content_hash, blob_sha256, local_only) values "
        "($1, 'l', $2, $2, true)",
        {space.id, local});
    for (const auto& name : {kept, local, stale, young, std::string("old.tmp"),
                             std::string("new.tmp"), std::string("notes.txt")})
        test::write_text(cache / name, "x");
    const std::int64_t day = 86400;
    for (const auto& name : {kept, local, stale, std::string("notes.txt")})
        age(cache / name, 15 * day);
    age(cache / young, 13 * day);
    age(cache / "old.tmp", 2 * day);
    age(cache / "new.tmp", 23 * 3600);
    run_blob_cache_janitor(rctx(), space, root() / "wiki");
    std::set<std::string> left;
    for (const auto& e : fs::directory_iterator(cache)) left.insert(e.path().filename().string());
    EXPECT_EQ(left, (std::set<std::string>{kept, local, young, "new.tmp", "notes.txt"}));
}

TEST_F(Sweeps, ScrubRemovesAgentFolderPagesAndGivesSkillsTheirFrontMatterBack) {
    auto space = add_space("wiki");
    auto other = add_space("team");
    const std::string skill =
        "---\nid: 01SKILL\ntitle: X\nname: x\ndescription: does x\n---\n\nbody of x\n\n\n";
    write("wiki/notes/.agents/skills/x/SKILL.md", skill);
    write("wiki/.halvo/plain/SKILL.md", "---\nid: 01BARE\ntitle: Only page keys\n---\nbare\n");
    write("wiki/.agents/skills/y/SKILL.md", "---\nname: y\n---\nno id\n");
    page(space.id, "notes/.agents/skills/x/SKILL.md", "01SKILL");
    page(space.id, ".halvo/plain/SKILL.md", "01BARE");
    page(space.id, ".agents/skills/y/SKILL.md", "01Y");
    page(space.id, "docs/AGENTS.md", "01AGENTS");
    page(space.id, "docs/agents/x.md", "01AG");
    pool().execute(
        "insert into links (project_id, src_doc_id, raw_target, dst_doc_id, dst_project_id) values "
        "($1, 'src', 'x', '01SKILL', $2)",
        {other.id, space.id});
    pool().execute("insert into tree_order (project_id, item_key, position) values ($1, $2, 0)",
                   {space.id, "doc:01SKILL"});
    scrub_orphan_docs(pool(), workspace);
    std::set<std::string> left;
    for (const auto& r :
         pool().query("select rel_path from pages where project_id = $1", {space.id}))
        left.insert(r.text("rel_path"));
    EXPECT_EQ(left, (std::set<std::string>{"docs/AGENTS.md", "docs/agents/x.md"}));
    EXPECT_EQ(test::read_text(root() / "wiki/notes/.agents/skills/x/SKILL.md"),
              "---\ndescription: does x\nname: x\n---\n\nbody of x\n");
    EXPECT_EQ(test::read_text(root() / "wiki/.halvo/plain/SKILL.md"), "bare\n");
    EXPECT_EQ(test::read_text(root() / "wiki/.agents/skills/y/SKILL.md"),
              "---\nname: y\n---\nno id\n");
    auto link =
        pool().query_one("select dst_doc_id, dst_project_id from links where src_doc_id = 'src'");
    EXPECT_TRUE(link.is_null("dst_doc_id"));
    EXPECT_TRUE(link.is_null("dst_project_id"));
    EXPECT_EQ(pool().query_one("select count(*) as n from tree_order").int64("n"), 0);
}

TEST_F(Sweeps, BackfillFillsBodiesItCanRead) {
    auto space = add_space("wiki");
    write("wiki/a.md", "---\nid: A\n---\nalpha words\n");
    write("wiki/empty.md", "");
    page(space.id, "a.md", "A");
    page(space.id, "empty.md", "E");
    page(space.id, "gone.md", "G");
    testing::internal::CaptureStdout();
    backfill_body_search(pool(), workspace);
    auto out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(out,
              "body backfill: filled 2 page bodies in project " + space.id.hyphenated() + "\n");
    EXPECT_EQ(
        pool().query_one("select body_tsv::text as t from pages where rel_path = 'a.md'").text("t"),
        "'alpha':1 'words':2");
    EXPECT_FALSE(pool()
                     .query_one("select body_tsv from pages where rel_path = 'empty.md'")
                     .is_null("body_tsv"));
    EXPECT_TRUE(pool()
                    .query_one("select body_tsv from pages where rel_path = 'gone.md'")
                    .is_null("body_tsv"));
    // A second run finds only the unreadable row and fills nothing.
    testing::internal::CaptureStdout();
    backfill_body_search(pool(), workspace);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "body backfill: filled 0 page bodies in project " + space.id.hyphenated() + "\n");
}

TEST_F(Sweeps, ForgetDeletedPathCommitsOnlyWhatTheRepositoryHolds) {
    auto space = add_space("wiki");
    write("wiki/a.md", "---\nid: A1\n---\na\n");
    write("wiki/b.md", "---\nid: B1\n---\nb\n");
    write("wiki/.env", "S=1\n");
    index({"wiki/a.md", "wiki/b.md", "wiki/.env"});
    const auto commits = log("wiki").size();
    fs::remove(root() / "wiki/a.md");
    fs::remove(root() / "wiki/.env");
    forget_deleted_path(pool(), workspace, space, author, "a.md", true);
    EXPECT_EQ(log("wiki").front(), "halvo: delete a.md");
    forget_deleted_path(pool(), workspace, space, author, ".env", true);
    forget_deleted_path(pool(), workspace, space, author, "never.md", true);
    EXPECT_EQ(log("wiki").size(), commits + 1);
    EXPECT_EQ(tracked("wiki"), (std::vector<std::string>{"b.md"}));
    EXPECT_EQ(rows(space.id).size(), 1u);
}

// The warm restart reads only what may have changed: a file still matching its row's time and the
// repository's index and HEAD by size is left out; every other case goes the full way.
TEST_F(Sweeps, AWarmRestartLeavesOutOnlyWhatStillMatchesItsRowAndHead) {
    identity::get_or_create_identity(pool(), "Ada", "ada@example.com");
    auto space = add_space("wiki");
    for (const char* name : {"a.md", "b.txt", "c.txt", "e.txt"})
        write(std::string("wiki/") + name, std::string("content of ") + name + "\n");
    index({"wiki/a.md", "wiki/b.txt", "wiki/c.txt", "wiki/e.txt"});
    write("wiki/d.txt", "content of d\n");
    index({"wiki/d.txt"});
    // The rows as a later start finds them: written well after their files' times.
    pool().execute(
        "update files set updated_at = updated_at + interval '1 hour' where project_id = $1",
        {space.id});
    const fs::path folder = root() / "wiki";
    {
        // Other bytes of another size under the very same time.
        struct stat st {};
        ASSERT_EQ(::stat((folder / "b.txt").c_str(), &st), 0);
        write("wiki/b.txt", "a longer content of b.txt\n");
        const struct timespec times[2] = {st.st_atim, st.st_mtim};
        ASSERT_EQ(::utimensat(AT_FDCWD, (folder / "b.txt").c_str(), times, 0), 0);
    }
    age(folder / "c.txt", 100);             // same bytes, another time
    git("wiki", "reset -q --soft HEAD~1");  // HEAD no longer holds d.txt
    pool().execute(
        "update files set updated_at = mtime where project_id = $1 and rel_path = 'e.txt'",
        {space.id});                 // a row written within its file's clock tick
    write("wiki/new.txt", "new\n");  // no row
    // The warm restart's own road: one listing, the rows' stamps, the repository's snapshot.
    auto may_have_changed = [&](const fs::path& at) {
        auto out =
            files_that_may_have_changed(list_space_files_with_stat(at),
                                        read_row_stamps(pool(), space.id), read_repo_snapshot(at));
        std::sort(out.begin(), out.end());
        return out;
    };
    EXPECT_EQ(may_have_changed(folder),
              (std::vector<std::string>{"b.txt", "c.txt", "d.txt", "e.txt", "new.txt"}));
    // Without a repository nothing is left out.
    write("elsewhere/a.md", "content of a.md\n");
    EXPECT_EQ(may_have_changed(root() / "elsewhere"), (std::vector<std::string>{"a.md"}));
}

}  // namespace
}  // namespace halvo::watcher
