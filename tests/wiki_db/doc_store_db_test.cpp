// The document store through the dispatcher against a real Space (real repository, real server):
// create, read, save with and without a base, a title that renames, rename, types, type changes,
// appearance and archive flag, raw files, vanished pages, kept copies, and two concurrent saves.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "core/text.hpp"
#include "doc_store_fixture.hpp"
#include "vault/collections.hpp"
#include "vault/index_file.hpp"
#include "watcher/pull_landing.hpp"
#include "wiki/doc_names.hpp"
#include "wiki/doc_ops.hpp"
#include "wiki/doc_text.hpp"
#include "wiki/doc_write.hpp"
#include "wiki/record_file.hpp"

namespace halvo::wiki {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

class DocStore : public test::DocStoreFixture {};

TEST_F(DocStore, CreateReadSaveRenameThroughTheCommands) {
    auto created = ok_json("create_doc", {{"dirRel", "notes"}, {"title", "Weekly Sync"}});
    EXPECT_EQ(created["rel_path"], "notes/weekly-sync.md");
    EXPECT_EQ(created["type"], "doc");
    EXPECT_EQ(created["props"], json::array());
    EXPECT_EQ(created["doc_id"].get<std::string>().size(), 26u);
    EXPECT_TRUE(has_row("notes/weekly-sync.md"));
    EXPECT_NE(git("log --format=%s").find("notes/weekly-sync.md"), std::string::npos);
    auto again = ok_json("create_doc", {{"dirRel", "/notes/"}, {"title", "Weekly Sync"}});
    const std::string second = again["rel_path"];
    EXPECT_TRUE(second.starts_with("notes/weekly-sync-") && second.ends_with(".md") &&
                second.size() == std::string("notes/weekly-sync-xxxx.md").size())
        << second;
    EXPECT_NE(again["doc_id"], created["doc_id"]);
    EXPECT_EQ(err_text("create_doc", {{"dirRel", "../x"}, {"title", "T"}}),
              "invalid path: \"../x\"");

    auto read = ok_json("read_doc", {{"relPath", "/notes/weekly-sync.md/"}});
    EXPECT_EQ(read["rel_path"], "notes/weekly-sync.md");
    EXPECT_EQ(read["save_base"], created["save_base"]);

    // A save with the base it read; the next save takes the returned base.
    auto saved = ok_json("write_doc", {{"relPath", "notes/weekly-sync.md"},
                                       {"title", "Weekly Sync"},
                                       {"body", "Agenda\n"},
                                       {"propData", {{"status", "open"}}},
                                       {"base", read["save_base"]}});
    EXPECT_EQ(saved["rel_path"], "notes/weekly-sync.md");
    EXPECT_EQ(saved["prop_data"], json({{"status", "open"}}));
    const std::string on_disk = test::read_text(file("notes/weekly-sync.md"));
    EXPECT_NE(on_disk.find("\nstatus: open\n---\n\nAgenda\n"), std::string::npos) << on_disk;
    EXPECT_EQ(doc_fingerprint(on_disk), saved["save_base"]);
    // The stale base fails and leaves the file; the same stale base with an unchanged text passes.
    EXPECT_EQ(err_text("write_doc", {{"relPath", "notes/weekly-sync.md"},
                                     {"title", "Weekly Sync"},
                                     {"body", "Other"},
                                     {"base", read["save_base"]}}),
              "halvo:doc-changed-on-disk");
    EXPECT_EQ(test::read_text(file("notes/weekly-sync.md")), on_disk);
    auto unchanged = ok_json("write_doc", {{"relPath", "notes/weekly-sync.md"},
                                           {"title", "Weekly Sync"},
                                           {"body", "Agenda"},
                                           {"props", nullptr},
                                           {"base", read["save_base"]}});
    EXPECT_EQ(unchanged["save_base"], saved["save_base"]);

    // A new title moves the file to a name made from it; the old file and row are gone.
    auto moved = ok_json("write_doc", {{"relPath", "notes/weekly-sync.md"},
                                       {"title", "Launch plan"},
                                       {"body", "Agenda"},
                                       {"base", saved["save_base"]}});
    EXPECT_EQ(moved["rel_path"], "notes/launch-plan.md");
    EXPECT_EQ(moved["doc_id"], created["doc_id"]);
    EXPECT_FALSE(fs::exists(file("notes/weekly-sync.md")));
    EXPECT_TRUE(has_row("notes/launch-plan.md"));
    EXPECT_FALSE(has_row("notes/weekly-sync.md"));
    EXPECT_EQ(git("ls-files notes"), "notes/launch-plan.md\n" + second + "\n");

    auto renamed = ok_json("rename_doc", {{"relPath", "notes/launch-plan.md"}, {"newTitle", "Go"}});
    EXPECT_EQ(renamed["rel_path"], "notes/go.md");
    EXPECT_EQ(renamed["body"], "Agenda");
    EXPECT_EQ(renamed["prop_data"], json({{"status", "open"}}));
    EXPECT_EQ(err_text("rename_doc", {{"relPath", "/"}, {"newTitle", "x"}}),
              "path must not be empty: \"/\"");
    EXPECT_EQ(err_text("rename_doc", {{"relPath", "notes/none.md"}, {"newTitle", "x"}}),
              "No such file or directory");
    git("fsck --strict");
}

TEST_F(DocStore, PagesWithoutHeaderBrokenHeadersAndHalvoFolder) {
    test::write_text(file("plain.md"), "just text\n");
    auto saved = ok_json("write_doc", {{"relPath", "plain.md"}, {"title", "Named"}, {"body", "b"}});
    EXPECT_EQ(saved["rel_path"], "named.md");
    const auto fm = parse_front_matter_strict(test::read_text(file("named.md")));
    EXPECT_EQ(fm->created, fm->updated);
    EXPECT_EQ(fm->type, "doc");

    const std::string broken = "---\ntitle: [x\n---\nbody\n";
    test::write_text(file("broken.md"), broken);
    EXPECT_TRUE(err_text("write_doc", {{"relPath", "broken.md"}, {"title", "T"}, {"body", "b"}})
                    .starts_with("doc frontmatter did not parse — refusing to rewrite"));
    EXPECT_TRUE(err_text("set_archived", {{"relPath", "broken.md"}, {"archived", true}})
                    .starts_with("doc frontmatter did not parse"));
    EXPECT_EQ(test::read_text(file("broken.md")), broken);

    fs::create_directories(file(".halvo"));
    test::write_text(file(".halvo/page.md"), "---\ntitle: A\n---\n");
    EXPECT_EQ(ok_json("write_doc",
                      {{"relPath", ".halvo/page.md"}, {"title", "B"}, {"body", ""}})["rel_path"],
              ".halvo/page.md");
    EXPECT_EQ(err_text("write_doc",
                       {{"relPath", "gone.md"}, {"title", "T"}, {"body", ""}, {"overwrite", true}}),
              "doc not found: gone.md (renamed or deleted?)");
    EXPECT_EQ(err_text("write_doc", {{"relPath", "///"}, {"title", "T"}, {"body", ""}}),
              "path must not be empty: \"///\"");
    // Argument errors come before anything is read.
    EXPECT_FALSE(
        cmd("write_doc", {{"projectId", "nope"}, {"relPath", "a.md"}, {"title", "T"}, {"body", ""}})
            .ok);
    EXPECT_FALSE(
        cmd("write_doc",
            {{"projectId", space.hyphenated()}, {"relPath", "a.md"}, {"title", 3}, {"body", ""}})
            .ok);
}

TEST_F(DocStore, AppearanceArchiveAndTypes) {
    test::write_text(file("notes.txt"), "hello\n");
    auto archived = ok_json("set_archived", {{"relPath", "notes.txt"}, {"archived", true}});
    EXPECT_TRUE(archived["archived"]);
    EXPECT_EQ(archived["doc_id"].get<std::string>().size(), 26u);
    std::string text = test::read_text(file("notes.txt"));
    EXPECT_NE(text.find("\narchived: true\n"), std::string::npos);
    EXPECT_EQ(ok_json("read_doc", {{"relPath", "notes.txt"}})["save_base"], archived["save_base"]);
    ok_json("set_archived", {{"relPath", "notes.txt"}, {"archived", false}});
    EXPECT_EQ(test::read_text(file("notes.txt")).find("archived"), std::string::npos);

    auto look = ok_json("set_doc_appearance",
                        {{"relPath", "notes.txt"}, {"icon", ""}, {"iconColor", "#00ff00"}});
    EXPECT_EQ(look["icon"], "");
    EXPECT_EQ(look["icon_color"], "#00ff00");
    look = ok_json("set_doc_appearance", {{"relPath", "notes.txt"}, {"icon", nullptr}});
    EXPECT_TRUE(look["icon"].is_null() && look["icon_color"].is_null());
    EXPECT_EQ(err_text("set_archived", {{"relPath", ""}, {"archived", true}}),
              "path must not be empty: \"\"");
    EXPECT_FALSE(fs::exists(file("missing.md")));
    err_text("set_archived", {{"relPath", "missing.md"}, {"archived", true}});
    EXPECT_FALSE(fs::exists(file("missing.md")));

    EXPECT_EQ(err_text("write_type",
                       {{"slug", "Bad_Slug"}, {"name", "x"}, {"props", nullptr}, {"template", ""}}),
              "invalid type slug: Bad_Slug");
    EXPECT_EQ(err_text("write_type",
                       {{"slug", "doc"}, {"name", "x"}, {"props", nullptr}, {"template", ""}}),
              "'doc' is the built-in default type");
    auto type = ok_json("write_type", {{"slug", "meeting"},
                                       {"name", "Meeting"},
                                       {"props", json::array({{{"name", "when"}}})},
                                       {"template", "## Agenda\n"}});
    EXPECT_EQ(type["template"], "## Agenda\n");
    const auto first = parse_front_matter_strict(test::read_text(file(".halvo/types/meeting.md")));
    ok_json("write_type", {{"slug", "meeting"},
                           {"name", "meeting b"},
                           {"props", json::object()},
                           {"template", "## Agenda\n"}});
    const auto second = parse_front_matter_strict(test::read_text(file(".halvo/types/meeting.md")));
    EXPECT_EQ(first->id, second->id);
    EXPECT_EQ(first->created, second->created);
    ok_json("write_type",
            {{"slug", "alpha"}, {"name", "Alpha"}, {"props", nullptr}, {"template", ""}});
    auto types = ok_json("list_types", json::object());
    ASSERT_EQ(types.size(), 2u);
    EXPECT_EQ(types[0]["slug"], "alpha");
    EXPECT_EQ(types[1]["props"], json::array());

    test::write_text(file("m.md"),
                     "---\nid: M1\ntitle: M\naliases: [x]\nicon: i\nmood: ok\n---\n\n");
    auto changed = ok_json("change_doc_type", {{"relPath", "m.md"}, {"typeSlug", "meeting"}});
    EXPECT_EQ(changed["type"], "meeting");
    EXPECT_EQ(changed["body"], "## Agenda");
    EXPECT_EQ(changed["prop_data"], json({{"mood", "ok"}}));
    text = test::read_text(file("m.md"));
    EXPECT_NE(text.find("aliases:\n- x\n"), std::string::npos) << text;
    EXPECT_EQ(ok_json("change_doc_type", {{"relPath", "m.md"}, {"typeSlug", "Meeting"}})["type"],
              "doc");
    auto as_type =
        ok_json("save_doc_as_type", {{"relPath", "m.md"}, {"slug", "from-m"}, {"name", "From M"}});
    EXPECT_EQ(as_type["template"], "## Agenda");
    EXPECT_TRUE(fs::exists(file(".halvo/types/from-m.md")));
}

TEST_F(DocStore, RawFilesFactsAndRoots) {
    test::write_text(file("a.txt"), "one\r\ntwo\r\n");
    auto raw = cmd("read_doc_raw", {{"projectId", space.hyphenated()}, {"relPath", "a.txt"}});
    EXPECT_EQ(raw, dispatch::testing::ok("\"one\\r\\ntwo\\r\\n\""));
    const std::string base = sha256_hex("one\r\ntwo\r\n");
    auto same = ok_json("write_doc_raw",
                        {{"relPath", "a.txt"}, {"content", "one\r\ntwo\r\n"}, {"base", base}});
    EXPECT_EQ(same, base);
    auto next =
        ok_json("write_doc_raw", {{"relPath", "a.txt"}, {"content", "three"}, {"base", base}});
    EXPECT_EQ(next, sha256_hex("three"));
    EXPECT_TRUE(has_row("a.txt"));
    EXPECT_EQ(err_text("write_doc_raw", {{"relPath", "a.txt"}, {"content", "x"}, {"base", base}}),
              "halvo:doc-changed-on-disk");
    EXPECT_EQ(err_text("write_doc_raw", {{"relPath", "b.txt"}, {"content", "x"}}),
              "doc not found: b.txt");

    auto info = ok_json("file_info", {{"relPath", "a.txt"}});
    EXPECT_EQ(info["size"], 5);
    EXPECT_TRUE(info["modified"].get<std::string>().ends_with("+00:00"));
    EXPECT_EQ(err_text("file_info", {{"relPath", "/"}}), "path must not be empty: \"/\"");
    EXPECT_EQ(ok_json("vault_root", json::object()), root.path().string());
    EXPECT_EQ(ok_json("project_root", json::object()), (root.path() / "wiki").string());

    // Links are never followed out of the Space.
    test::write_text(root.path() / "outside.txt", "secret");
    fs::create_symlink(root.path() / "outside.txt", file("link.txt"));
    EXPECT_FALSE(
        cmd("read_doc_raw", {{"projectId", space.hyphenated()}, {"relPath", "link.txt"}}).ok);
    EXPECT_FALSE(cmd("write_doc_raw",
                     {{"projectId", space.hyphenated()}, {"relPath", "link.txt"}, {"content", "x"}})
                     .ok);
    EXPECT_EQ(test::read_text(root.path() / "outside.txt"), "secret");
}

TEST_F(DocStore, VanishedPagesHealOnlyWhenTheFolderIsThere) {
    ok_json("create_doc", {{"dirRel", ""}, {"title", "Gone"}});
    ASSERT_TRUE(has_row("gone.md"));
    fs::remove(file("gone.md"));
    EXPECT_EQ(err_text("read_doc", {{"relPath", "/gone.md"}}), "halvo:doc-deleted");
    const std::string payload =
        R"({"project_id":")" + space.hyphenated() + R"(","rel_path":"/gone.md"})";
    EXPECT_EQ(take_events(),
              (std::vector<std::string>{"file-changed " + payload, "doc-deleted " + payload}));
    EXPECT_FALSE(has_row("gone.md"));
    EXPECT_EQ(git("ls-files gone.md"), "");

    // The Space folder is away (an unmounted drive): no deletion is recorded, no event.
    ok_json("create_doc", {{"dirRel", ""}, {"title", "Kept"}});
    fs::rename(root.path() / "wiki", root.path() / "away");
    EXPECT_NE(err_text("read_doc", {{"relPath", "kept.md"}}), "halvo:doc-deleted");
    EXPECT_TRUE(take_events().empty());
    EXPECT_TRUE(has_row("kept.md"));
    fs::rename(root.path() / "away", root.path() / "wiki");

    // A pull is landing in the Space: the file is arriving, not deleted.
    fs::remove(file("kept.md"));
    {
        watcher::PullLandingMark landing(space);
        EXPECT_NE(err_text("read_doc", {{"relPath", "kept.md"}}), "halvo:doc-deleted");
        EXPECT_TRUE(take_events().empty());
        EXPECT_TRUE(has_row("kept.md"));
    }
    EXPECT_EQ(err_text("read_doc", {{"relPath", "kept.md"}}), "halvo:doc-deleted");
    take_events();
    EXPECT_EQ(err_text("read_doc", {{"relPath", "../x"}}), "invalid path: \"../x\"");
    EXPECT_TRUE(take_events().empty());
}

TEST_F(DocStore, OverwriteKeepsWhatTheRepositoryLacks) {
    // ".env" stays out of the repository: an overwrite keeps a copy of the replaced version.
    test::write_text(file(".env"), "OLD=1\n");
    ok_json("write_doc_raw", {{"relPath", ".env"}, {"content", "NEW=1\n"}, {"overwrite", true}});
    EXPECT_EQ(test::read_text(file(".env")), "NEW=1\n");
    std::vector<std::string> kept;
    for (const auto& e : fs::directory_iterator(file(".git/kaddis-overwritten")))
        kept.push_back(test::read_text(e.path()));
    EXPECT_EQ(kept, (std::vector<std::string>{"OLD=1\n"}));
    // A committed version needs no copy.
    test::write_text(file("c.md"), "---\ntitle: C\n---\nold\n");
    ok_json("write_doc", {{"relPath", "c.md"},
                          {"title", "C"},
                          {"body", "new"},
                          {"base", "stale"},
                          {"overwrite", true}});
    EXPECT_EQ(std::distance(fs::directory_iterator(file(".git/kaddis-overwritten")),
                            fs::directory_iterator()),
              1);
    EXPECT_NE(git("log --all --format=%H -- c.md"), "");
}

TEST_F(DocStore, ConcurrentSavesWithOneBaseHaveOneWinner) {
    const auto& svc = default_doc_services();
    for (int round = 0; round < 8; ++round) {
        const std::string rel = "race" + std::to_string(round) + ".md";
        test::write_text(file(rel),
                         "---\nid: R" + std::to_string(round) + "\ntitle: Race\n---\n\nstart\n");
        const std::string base = doc_fingerprint(test::read_text(file(rel)));
        std::atomic<int> ready{0};
        std::string results[2];
        std::thread writers[2];
        for (int w = 0; w < 2; ++w)
            writers[w] = std::thread([&, w] {
                ready.fetch_add(1);
                while (ready.load() < 2) {
                }
                try {
                    guarded_doc_write(svc, pool(), space, rel, "Race",
                                      "writer " + std::to_string(w), std::nullopt, std::nullopt,
                                      WriteGuard{WriteGuard::Kind::Base, base});
                    results[w] = "ok";
                } catch (const Error& e) {
                    results[w] = e.outermost();
                }
            });
        for (auto& t : writers) t.join();
        std::vector<std::string> got{results[0], results[1]};
        std::sort(got.begin(), got.end());
        ASSERT_EQ(got, (std::vector<std::string>{"halvo:doc-changed-on-disk", "ok"})) << round;
        const int winner = results[0] == "ok" ? 0 : 1;
        EXPECT_TRUE(
            test::read_text(file(rel)).ends_with("\nwriter " + std::to_string(winner) + "\n"));
    }
    git("fsck --strict");
}

}  // namespace
}  // namespace halvo::wiki

namespace halvo::wiki {
namespace {

TEST_F(DocStore, RecordFilesFollowTheirTitle) {
    const auto& svc = default_doc_services();
    test::write_text(file("tasks/_collection.yaml"), "name: Tasks\nfields: []\n");
    vault::upsert_collection_row(pool(), space, "tasks", "name: Tasks\nfields: []\n");
    write_record_file(svc, pool(), space, "tasks", "01REC0000000000000000000A1",
                      json({{"status", "open"}}), "First task", std::string("Do it"));
    EXPECT_TRUE(fs::exists(file("tasks/records/first-task.md")));
    auto fm = parse_front_matter_strict(test::read_text(file("tasks/records/first-task.md")));
    EXPECT_EQ(fm->id, "01REC0000000000000000000A1");
    EXPECT_EQ(fm->title, "First task");
    // The page row names the file; values change without a title: same file, same body.
    vault::index_file(pool(), space, root.path() / "wiki", "tasks/records/first-task.md",
                      test::read_text(file("tasks/records/first-task.md")), std::nullopt);
    write_record_file(svc, pool(), space, "tasks", "01REC0000000000000000000A1",
                      json({{"status", "done"}}), std::nullopt, std::nullopt);
    const std::string text = test::read_text(file("tasks/records/first-task.md"));
    EXPECT_NE(text.find("status: done\n"), std::string::npos) << text;
    EXPECT_TRUE(text.ends_with("\n\nDo it\n")) << text;
    // A second record with the same title takes a suffixed name.
    write_record_file(svc, pool(), space, "tasks", "01REC0000000000000000000B2", json::object(),
                      "First task", std::nullopt);
    int files = 0;
    for (const auto& e : fs::directory_iterator(file("tasks/records"))) {
        (void)e;
        ++files;
    }
    EXPECT_EQ(files, 2);
    EXPECT_EQ(test::read_text(file("tasks/records/first-task.md")), text);
    try {
        write_record_file(svc, pool(), space, "nope", "X", json::object(), "T", std::nullopt);
        FAIL();
    } catch (const Error& e) {
        EXPECT_EQ(e.outermost(), "record X is not in this collection");
    }
}

}  // namespace
}  // namespace halvo::wiki

namespace halvo::wiki {
namespace {

TEST_F(DocStore, KeptCopiesOfAnOwnFolderSpaceLiveInTheDataDirectoryAndArePruned) {
    test::TempDir own("halvo-own-space");
    const Uuid ext = pool()
                         .query_one(
                             "insert into projects (workspace_id, name, slug, mode, "
                             "root_path) values ($1, 'Ext', 'ext', 'referenced', $2) "
                             "returning id",
                             {workspace, own.path().string()})
                         .uuid("id");
    const auto ctx = load_space_context(pool(), ext);
    const fs::path kept = kept_copy_folder(default_doc_services(), ctx);
    EXPECT_TRUE(kept.string().starts_with((data.path() / "xdg").string())) << kept;
    // Old copies beyond the limit, and one older than the age limit, are removed.
    fs::create_directories(kept);
    for (int i = 0; i < 55; ++i) {
        std::array<std::uint8_t, 10> random{};
        random[9] = static_cast<std::uint8_t>(i);
        const auto ms =
            static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                           std::chrono::system_clock::now().time_since_epoch())
                                           .count());
        test::write_text(kept / (Ulid::from_parts(ms - 1000 + i, random).str() + "-old.md"), "x");
    }
    test::write_text(kept / (Ulid::from_parts(1000, {}).str() + "-ancient.md"), "x");

    test::write_text(own.path() / "page.md", "---\ntitle: P\n---\nmine\n");
    guarded_doc_write(default_doc_services(), pool(), ext, "page.md", "P", "theirs", std::nullopt,
                      std::nullopt, WriteGuard{WriteGuard::Kind::Overwrite, {}});
    EXPECT_TRUE(test::read_text(own.path() / "page.md").ends_with("\ntheirs\n"));
    EXPECT_FALSE(fs::exists(own.path() / ".git"));
    std::size_t copies = 0;
    bool newest_kept = false;
    for (const auto& e : fs::directory_iterator(kept)) {
        ++copies;
        if (e.path().filename().string().ends_with("-page.md"))
            newest_kept = test::read_text(e.path()) == "---\ntitle: P\n---\nmine\n";
        EXPECT_FALSE(e.path().filename().string().ends_with("-ancient.md"));
    }
    EXPECT_EQ(copies, kKeptCopiesPerSpace);
    EXPECT_TRUE(newest_kept);
}

TEST_F(DocStore, GuardNoneWritesWithoutACheckAndOverwriteIgnoresTheBase) {
    test::write_text(file("n.md"), "---\nid: N\ntitle: N\n---\n\none\n");
    auto saved = ok_json("write_doc", {{"relPath", "n.md"}, {"title", "N"}, {"body", "two"}});
    test::write_text(file("n.md"), "---\nid: N\ntitle: N\n---\n\nsomeone else\n");
    // Without base and overwrite nothing is compared; with a stale base and overwrite the base is
    // ignored.
    ok_json("write_doc", {{"relPath", "n.md"}, {"title", "N"}, {"body", "three"}});
    EXPECT_TRUE(test::read_text(file("n.md")).ends_with("\nthree\n"));
    ok_json("write_doc", {{"relPath", "n.md"},
                          {"title", "N"},
                          {"body", "four"},
                          {"base", saved["save_base"]},
                          {"overwrite", true}});
    EXPECT_TRUE(test::read_text(file("n.md")).ends_with("\nfour\n"));
    EXPECT_EQ(err_text("write_doc", {{"relPath", "n.md"},
                                     {"title", "N"},
                                     {"body", "five"},
                                     {"base", saved["save_base"]},
                                     {"overwrite", false}}),
              "halvo:doc-changed-on-disk");
}

}  // namespace
}  // namespace halvo::wiki
