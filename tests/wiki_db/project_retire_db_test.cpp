// Retiring a home-project folder against a real Space repository (entries stripped and committed,
// links removed themselves, paths kept inside the Space) and converging a project's identity to
// the cloud's with its folder re-anchored.
#include <gtest/gtest.h>

#include <filesystem>

#include "core/error.hpp"
#include "git/git.hpp"
#include "support/log_capture.hpp"
#include "support/space_repos_fixture.hpp"
#include "support/target_log_capture.hpp"
#include "wiki/project_anchor.hpp"
#include "wiki/project_retire.hpp"
#include "wiki_db_fixture.hpp"

namespace halvo::wiki {
namespace {
namespace fs = std::filesystem;

using test::run_command;

class ProjectRetireDb : public test::WikiDbFixture {
  protected:
    void SetUp() override {
        WikiDbFixture::SetUp();
        space = add_space("store");
        storage = root / "store";
        git::init_on_main(storage);
        put("plans/doc.md", "# doc");
        put("plans/.agents/skills/s.md", "skill");
        put("plans/.halvo/project.json", R"({"project_uid": "u"})");
        put("plans/AGENTS.md", "context");
        commit_all();
    }
    void put(const std::string& rel, const std::string& text) {
        fs::create_directories((storage / rel).parent_path());
        test::write_text(storage / rel, text);
    }
    void commit_all() { test::commit_all_files(storage, "start"); }
    std::string tracked() { return run_command("git -C '" + storage.string() + "' ls-files"); }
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
};

TEST_F(ProjectRetireDb, StripsTheProjectEntriesAndKeepsTheDocuments) {
    add_user();
    retire_home_project_folder(pool(), "plans", space);
    EXPECT_TRUE(fs::exists(storage / "plans" / "doc.md"));
    for (const char* gone : {".agents", ".halvo", "AGENTS.md"})
        EXPECT_FALSE(fs::exists(fs::symlink_status(storage / "plans" / gone))) << gone;
    EXPECT_EQ(tracked(), "plans/doc.md\n");
    const auto log = run_command("git -C '" + storage.string() + "' log --format=%s");
    EXPECT_NE(log.find("halvo: delete dir plans/.agents"), std::string::npos) << log;
    EXPECT_NE(log.find("halvo: delete dir plans/.halvo"), std::string::npos) << log;
    // Again, and for a folder that is not there: nothing to do.
    retire_home_project_folder(pool(), "plans", space);
    retire_home_project_folder(pool(), "gone", space);
    EXPECT_EQ(tracked(), "plans/doc.md\n");
}

TEST_F(ProjectRetireDb, LinksAreRemovedThemselvesNeverFollowed) {
    add_user();
    fs::create_directories(root / "outside" / "deep");
    test::write_text(root / "outside" / "keep.md", "mine");
    test::write_text(root / "outside" / "deep" / "keep2.md", "mine");
    fs::remove_all(storage / "plans" / ".agents");
    fs::create_directory_symlink(root / "outside", storage / "plans" / ".agents");
    // A link inside a removed folder is removed too, not walked.
    fs::create_directory_symlink(root / "outside" / "deep", storage / "plans" / ".halvo" / "deep");
    fs::remove(storage / "plans" / "AGENTS.md");
    fs::create_symlink(root / "outside" / "keep.md", storage / "plans" / "AGENTS.md");
    retire_home_project_folder(pool(), "plans", space);
    EXPECT_FALSE(fs::exists(fs::symlink_status(storage / "plans" / ".agents")));
    EXPECT_FALSE(fs::exists(fs::symlink_status(storage / "plans" / ".halvo")));
    EXPECT_FALSE(fs::exists(fs::symlink_status(storage / "plans" / "AGENTS.md")));
    EXPECT_EQ(test::read_text(root / "outside" / "keep.md"), "mine");
    EXPECT_EQ(test::read_text(root / "outside" / "deep" / "keep2.md"), "mine");
}

TEST_F(ProjectRetireDb, PathsStayInsideTheSpace) {
    add_user();
    // A sibling folder outside the Space that looks like a project folder.
    fs::create_directories(root / "victim" / ".halvo");
    test::write_text(root / "victim" / "AGENTS.md", "x");
    for (const char* bad : {"../victim", "plans/../../victim", "", "/", ".git"}) {
        auto e = error_of([&] { retire_home_project_folder(pool(), bad, space); });
        EXPECT_TRUE(e.starts_with("invalid path: ")) << bad << " " << e;
    }
    EXPECT_TRUE(fs::exists(root / "victim" / "AGENTS.md"));
    // A folder reached only through a link leads nowhere of this Space's.
    fs::create_directory_symlink(root / "victim", storage / "alias");
    retire_home_project_folder(pool(), "alias", space);
    EXPECT_TRUE(fs::exists(root / "victim" / "AGENTS.md"));
    EXPECT_TRUE(fs::exists(root / "victim" / ".halvo"));
    // Surrounding slashes are normalised away.
    retire_home_project_folder(pool(), "/plans/", space);
    EXPECT_EQ(tracked(), "plans/doc.md\n");
}

TEST_F(ProjectRetireDb, FailsBeforeTouchingAnythingWithoutAnIdentity) {
    auto e = error_of([&] { retire_home_project_folder(pool(), "plans", space); });
    EXPECT_EQ(e, "no local identity — log in / complete onboarding first");
    EXPECT_TRUE(fs::exists(storage / "plans" / "AGENTS.md"));
    EXPECT_NE(error_of([&] { retire_home_project_folder(pool(), "plans", Uuid::v4()); }), "");
}

TEST_F(ProjectRetireDb, ACommitFailureLeavesTheEntryRemovedAndGoesOn) {
    add_user();
    fs::remove_all(storage / ".git");
    test::LogCapture logs;
    retire_home_project_folder(pool(), "plans", space);
    EXPECT_FALSE(fs::exists(storage / "plans" / "AGENTS.md"));
    EXPECT_NE(logs.joined().find("could not commit the removal of plans/.agents: "),
              std::string::npos)
        << logs.joined();
}

class ConvergeDb : public test::WikiDbFixture {
  protected:
    void SetUp() override {
        WikiDbFixture::SetUp();
        space = add_space("store");
        storage = root / "store";
        hp = add_home_project("Plans", "uid-local");
        store_in(hp, space);
    }
    std::string uid_of(const Uuid& id) {
        return pool()
            .query_one("select project_uid from home_projects where id = $1", {id})
            .text("project_uid");
    }
    Uuid space;
    fs::path storage;
    Uuid hp;
};

TEST_F(ConvergeDb, TheAnchoredFolderFollowsTheNewIdentity) {
    fs::create_directories(storage / "Our Plans");
    write_project_anchor(storage / "Our Plans", "uid-local", "Plans");
    test::write_text(storage / "Our Plans" / "doc.md", "x");
    EXPECT_FALSE(adopt_cloud_project_uid(pool(), spaces::StorageServices{}, hp, "uid-local"));
    EXPECT_EQ(folder_slug(hp), std::nullopt);  // no folder resolved for an unchanged identity

    test::TargetLogCapture logs("halvo_lib::home");
    EXPECT_TRUE(adopt_cloud_project_uid(pool(), spaces::StorageServices{}, hp, "uid-cloud"));
    EXPECT_EQ(uid_of(hp), "uid-cloud");
    EXPECT_EQ(read_project_anchor(storage / "Our Plans")->project_uid, "uid-cloud");
    EXPECT_EQ(folder_slug(hp), "Our Plans");
    EXPECT_TRUE(logs.has("info|home: project " + hp.str() +
                         " adopted the cloud identity uid-cloud (was uid-local)"));
    EXPECT_FALSE(adopt_cloud_project_uid(pool(), spaces::StorageServices{}, hp, "uid-cloud"));
}

TEST_F(ConvergeDb, AFolderClaimedByNameIsLeftAlone) {
    fs::create_directories(storage / "plans");
    test::write_text(storage / "plans" / "doc.md", "x");
    EXPECT_TRUE(adopt_cloud_project_uid(pool(), spaces::StorageServices{}, hp, "uid-cloud"));
    EXPECT_FALSE(read_project_anchor(storage / "plans"));
}

TEST_F(ConvergeDb, AnIdentityHeldInTheWorkspaceBlocksIt) {
    auto other = add_home_project("Other", "uid-cloud");
    EXPECT_FALSE(adopt_cloud_project_uid(pool(), spaces::StorageServices{}, hp, "uid-cloud"));
    EXPECT_EQ(uid_of(hp), "uid-local");
    // A project of another workspace with that identity does not.
    auto ws2 = pool()
                   .query_one(
                       "insert into workspaces (name, root_path, organization_id) values "
                       "('W2', '/w2', $1) returning id",
                       {org_id})
                   .uuid("id");
    pool().execute("update home_projects set workspace_id = $2 where id = $1", {other, ws2});
    EXPECT_TRUE(adopt_cloud_project_uid(pool(), spaces::StorageServices{}, hp, "uid-cloud"));
}

TEST_F(ConvergeDb, ConvergesWithoutStorage) {
    pool().execute("update home_projects set channel_id = null where id = $1", {hp});
    EXPECT_TRUE(adopt_cloud_project_uid(pool(), spaces::StorageServices{}, hp, "uid-cloud"));
    EXPECT_EQ(uid_of(hp), "uid-cloud");
}

}  // namespace
}  // namespace halvo::wiki
