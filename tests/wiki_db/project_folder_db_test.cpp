// Home-project folder resolution and adoption in a real storage folder against the real index: the
// folder cache, the anchor scan, claims by name, foreign anchors and the missing-folder texts.
#include <gtest/gtest.h>

#include <filesystem>
#include <nlohmann/json.hpp>

#include "core/error.hpp"
#include "db/app_state.hpp"
#include "dispatch/context_helpers.hpp"
#include "dispatch/invoke_helpers.hpp"
#include "support/log_capture.hpp"
#include "wiki/commands.hpp"
#include "wiki/project_anchor.hpp"
#include "wiki/project_folder.hpp"
#include "wiki_db_fixture.hpp"

namespace halvo::wiki {
namespace {
namespace fs = std::filesystem;
using Kind = HomeProjectFolder::Kind;

class ProjectFolderDb : public test::WikiDbFixture {
  protected:
    void SetUp() override {
        WikiDbFixture::SetUp();
        space = add_space("store");
        storage = root / "store";
        hp = add_home_project("Q3 Plans!", "uid-q3");
    }
    fs::path folder(const std::string& name, const std::optional<std::string>& uid = {},
                    bool content = false) {
        auto f = storage / name;
        fs::create_directories(f);
        if (uid) write_project_anchor(f, *uid, "x");
        if (content) test::write_text(f / "doc.md", "# doc");
        return f;
    }
    std::string error_of(const std::function<void()>& fn) {
        try {
            fn();
        } catch (const std::exception& e) {
            return display_chain(e);
        }
        return "";
    }

    Uuid space;
    fs::path storage;
    Uuid hp;
};

TEST_F(ProjectFolderDb, CacheScanAndRename) {
    folder("Plans Folder", "uid-q3", true);
    auto r = home_project_folder_in(pool(), hp, storage);
    EXPECT_EQ(r.kind, Kind::Found);
    EXPECT_EQ(r.name, "Plans Folder");
    EXPECT_EQ(r.path, storage / "Plans Folder");
    EXPECT_EQ(folder_slug(hp), "Plans Folder");
    // The cached folder was given a new name on disk: the scan finds it and the cache follows.
    fs::rename(storage / "Plans Folder", storage / "Renamed");
    r = home_project_folder_in(pool(), hp, storage);
    EXPECT_EQ(r.name, "Renamed");
    EXPECT_EQ(folder_slug(hp), "Renamed");
    // A cached name that leads out of the storage folder is not followed, even to the project's
    // own anchor.
    fs::create_directories(root / "outside");
    write_project_anchor(root / "outside", "uid-q3", "x");
    test::write_text(root / "outside" / "doc.md", "x");
    pool().execute("update home_projects set folder_slug = '../outside' where id = $1", {hp});
    r = home_project_folder_in(pool(), hp, storage);
    EXPECT_EQ(r.path, storage / "Renamed");
    EXPECT_EQ(folder_slug(hp), "Renamed");
}

TEST_F(ProjectFolderDb, CachedFolderWithoutContentLosesToAnotherClaimant) {
    folder("old", "uid-q3");
    test::write_text(storage / "old" / ".hidden", "");
    pool().execute("update home_projects set folder_slug = 'old' where id = $1", {hp});
    folder("new", "uid-q3", true);
    test::LogCapture logs;
    auto r = home_project_folder_in(pool(), hp, storage);
    EXPECT_EQ(r.kind, Kind::Found);
    EXPECT_EQ(r.name, "new");
    EXPECT_EQ(folder_slug(hp), "new");
    EXPECT_NE(
        logs.joined().find("claimed by 2 folders in " + storage.string() + " ([\"new\", \"old\"])"),
        std::string::npos)
        << logs.joined();
}

TEST_F(ProjectFolderDb, ClaimByName) {
    add_home_project("Other", "uid-other");
    pool().execute(
        "insert into channel_cache (id, org_id, project_uid) values ($1, 'org_1', 'uid-chan')",
        {Uuid::v4()});
    struct Case {
        const char* what;
        std::function<void()> prepare;
        Kind kind;
        bool cached;
    } cases[] = {
        {"no folder", [] {}, Kind::Proposed, false},
        {"a regular file", [&] { test::write_text(storage / "q3-plans", ""); }, Kind::Proposed,
         false},
        {"no anchor", [&] { folder("q3-plans"); }, Kind::Found, true},
        {"blank anchor",
         [&] {
             folder("q3-plans");
             fs::create_directories(storage / "q3-plans" / ".halvo");
             test::write_text(storage / "q3-plans" / ".halvo" / "project.json",
                              R"({"project_uid": " "})");
         },
         Kind::Found, true},
        {"unknown identity", [&] { folder("q3-plans", "uid-nobody"); }, Kind::Found, true},
        {"another project of the workspace", [&] { folder("q3-plans", "uid-other"); },
         Kind::Proposed, false},
        {"a channel of the organisation", [&] { folder("q3-plans", "uid-chan"); }, Kind::Proposed,
         false},
        {"a link to the project's own folder",
         [&] {
             folder("elsewhere", "uid-q3");
             fs::rename(storage / "elsewhere", root / "elsewhere");
             fs::create_directory_symlink(root / "elsewhere", storage / "q3-plans");
         },
         Kind::Proposed, false},
    };
    for (const auto& c : cases) {
        fs::remove_all(storage);
        fs::remove_all(root / "elsewhere");
        fs::create_directories(storage);
        pool().execute("update home_projects set folder_slug = null where id = $1", {hp});
        c.prepare();
        auto r = home_project_folder_in(pool(), hp, storage);
        EXPECT_EQ(r.kind, c.kind) << c.what;
        EXPECT_EQ(r.name, "q3-plans") << c.what;
        EXPECT_EQ(r.path, storage / "q3-plans") << c.what;
        EXPECT_EQ(folder_slug(hp), c.cached ? std::optional<std::string>("q3-plans") : std::nullopt)
            << c.what;
    }
}

TEST_F(ProjectFolderDb, UnknownIdFailsWithRowNotFound) {
    auto e = error_of([&] { home_project_folder_in(pool(), Uuid::v4(), storage); });
    EXPECT_NE(e.find("no rows"), std::string::npos) << e;
}

TEST_F(ProjectFolderDb, AdoptCreatesStampsAndCaches) {
    auto f = adopt_home_project_folder_in(pool(), hp, storage);
    EXPECT_EQ(f.name, "q3-plans");
    EXPECT_TRUE(fs::is_directory(storage / "q3-plans"));
    auto anchor = read_project_anchor(storage / "q3-plans");
    ASSERT_TRUE(anchor);
    EXPECT_EQ(anchor->project_uid, "uid-q3");
    EXPECT_EQ(anchor->name, "Q3 Plans!");
    EXPECT_EQ(folder_slug(hp), "q3-plans");
    // Found again by its anchor, even without content; a new project name is stamped.
    pool().execute("update home_projects set name = 'Renamed' where id = $1", {hp});
    f = adopt_home_project_folder_in(pool(), hp, storage);
    EXPECT_EQ(f.name, "q3-plans");
    EXPECT_EQ(read_project_anchor(storage / "q3-plans")->name, "Renamed");
    // A missing storage folder is created with the project's folder.
    fs::remove_all(storage);
    f = adopt_home_project_folder_in(pool(), hp, storage);
    EXPECT_TRUE(fs::is_directory(storage / "renamed"));
    EXPECT_EQ(f.path, storage / "renamed");
}

TEST_F(ProjectFolderDb, AdoptClaimsByNameAndRefusesAnotherProjectsFolder) {
    auto plans = add_home_project("Plans", "uid-plans");
    add_home_project("Other", "uid-other");
    folder("plans");
    auto f = adopt_home_project_folder_in(pool(), plans, storage);
    EXPECT_EQ(f.name, "plans");
    EXPECT_EQ(read_project_anchor(storage / "plans")->project_uid, "uid-plans");

    write_project_anchor(storage / "plans", "uid-other", "Other");
    EXPECT_EQ(error_of([&] { adopt_home_project_folder_in(pool(), plans, storage); }),
              "\"Plans\" cannot claim its folder: \"plans\" in this space belongs to another "
              "project. Rename one of them.");
    EXPECT_EQ(read_project_anchor(storage / "plans")->project_uid, "uid-other");

    fs::remove_all(storage / "plans");
    test::write_text(storage / "plans", "a file");
    EXPECT_NE(error_of([&] { adopt_home_project_folder_in(pool(), plans, storage); }), "");
    EXPECT_TRUE(fs::is_regular_file(storage / "plans"));
}

TEST_F(ProjectFolderDb, RequireWithoutFolder) {
    test::LogCapture logs;
    EXPECT_EQ(error_of([&] { require_home_project_folder_in(pool(), hp, storage); }),
              "\"Q3 Plans!\" has no folder on this machine yet. It may still be syncing — try "
              "again in a moment.");
    EXPECT_NE(
        logs.joined().find("halvo_lib::wiki no folder for home project " + hp.str() +
                           " (\"Q3 Plans!\"); expected it at " + (storage / "q3-plans").string()),
        std::string::npos)
        << logs.joined();
    EXPECT_FALSE(fs::exists(storage / "q3-plans"));
    folder("q3-plans", "uid-q3");
    EXPECT_EQ(require_home_project_folder_in(pool(), hp, storage).path, storage / "q3-plans");
}

TEST_F(ProjectFolderDb, AnchorAfterRename) {
    folder("Moved Plans", std::nullopt, true);
    anchor_home_project_folder_in(pool(), hp, storage, "Moved Plans");
    auto anchor = read_project_anchor(storage / "Moved Plans");
    ASSERT_TRUE(anchor);
    EXPECT_EQ(anchor->project_uid, "uid-q3");
    EXPECT_EQ(anchor->name, "Q3 Plans!");
    EXPECT_EQ(folder_slug(hp), "Moved Plans");

    // A folder that is not there: the stamp's missing-folder error is logged, the cache follows.
    test::LogCapture logs;
    anchor_home_project_folder_in(pool(), hp, storage, "Gone");
    EXPECT_NE(logs.joined().find("could not anchor \"Gone\" for " + hp.str() + ": cannot anchor " +
                                 (storage / "Gone").string() + ": the folder does not exist"),
              std::string::npos)
        << logs.joined();
    EXPECT_FALSE(fs::exists(storage / "Gone"));
    EXPECT_EQ(folder_slug(hp), "Gone");

    // No row: nothing is written, nothing said.
    test::LogCapture quiet;
    anchor_home_project_folder_in(pool(), Uuid::v4(), storage, "Moved Plans");
    EXPECT_EQ(quiet.joined(), "");
}

TEST_F(ProjectFolderDb, ChannelHomeProjectFolderCommand) {
    using dispatch::testing::call;
    using dispatch::testing::err;
    using dispatch::testing::ok;
    store_in(hp, space);
    auto state = std::make_shared<db::AppState>(db::AppState{pool()});
    auto app = dispatch::testing::make_app(dispatch::testing::handler_of(&register_commands), {},
                                           dispatch::testing::context_with(state));
    auto missing = call(app, "channel_home_project_folder", "{}");
    EXPECT_FALSE(missing.ok);
    EXPECT_NE(missing.body.find("homeProjectId"), std::string::npos) << missing.body;
    auto bad = call(app, "channel_home_project_folder", R"({"homeProjectId": "plans"})");
    EXPECT_FALSE(bad.ok);
    EXPECT_NE(bad.body.find("invalid args `homeProjectId`"), std::string::npos) << bad.body;

    // Not on this machine yet: the missing-folder text, nothing created.
    const std::string args = R"({"homeProjectId": ")" + hp.str() + R"("})";
    EXPECT_EQ(call(app, "channel_home_project_folder", args),
              err("\"Q3 Plans!\" has no folder on this machine yet. It may still be syncing — try "
                  "again in a moment."));
    EXPECT_FALSE(fs::exists(storage / "q3-plans"));
    folder("q3-plans", "uid-q3", true);
    EXPECT_EQ(call(app, "channel_home_project_folder", args),
              ok(nlohmann::json((storage / "q3-plans").string()).dump()));
}

}  // namespace
}  // namespace halvo::wiki
