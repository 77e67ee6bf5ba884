// The home-project steps of command bodies against the real index and real Space folders: a
// project folder left in another Space, and the heartbeat checklist's place.
#include <gtest/gtest.h>

#include <filesystem>

#include "agent/context_paths.hpp"
#include "core/error.hpp"
#include "desk/home_steps.hpp"
#include "wiki/project_anchor.hpp"
#include "wiki_db_fixture.hpp"

using namespace halvo::desk;

namespace halvo::dispatch {
namespace {
namespace fs = std::filesystem;

class HomeSteps : public test::WikiDbFixture {
  protected:
    fs::path project_folder(const fs::path& space_folder, const std::string& name,
                            const std::string& uid) {
        auto f = space_folder / name;
        fs::create_directories(f);
        wiki::write_project_anchor(f, uid, "Plans");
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
};

TEST_F(HomeSteps, ProjectFolderElsewhere) {
    auto current = add_space("current");
    auto a = add_space("a");
    // A Space with its own folder outside the workspace root.
    test::TempDir own("halvo-own-space");
    auto b = pool()
                 .query_one(
                     "insert into projects (workspace_id, name, slug, root_path) values ($1, 'B', "
                     "'b', $2) returning id",
                     {workspace, own.path().string()})
                 .uuid("id");
    auto find = [&] {
        return project_folder_elsewhere(pool(), workspace, "uid-p", "Plans", current);
    };

    // Only in the current Space, or left empty or with hidden entries only elsewhere: nothing.
    test::write_text(project_folder(root / "current", "plans", "uid-p") / "doc.md", "x");
    project_folder(root / "a", "plans", "uid-p");
    test::write_text(project_folder(own.path(), "old plans", "uid-p") / ".hidden", "x");
    fs::create_directories(own / "old plans" / "empty-sub");
    EXPECT_FALSE(find());

    // Content in one other Space: that Space's folder, id and folder name.
    test::write_text(own / "old plans" / "note.md", "x");
    auto found = find();
    ASSERT_TRUE(found);
    EXPECT_EQ(found->space_folder, own.path());
    EXPECT_EQ(found->space_id, b);
    EXPECT_EQ(found->folder_name, "old plans");

    // Content in two: refused, naming the project.
    fs::create_directories(root / "a" / "plans" / "sub");
    test::write_text(root / "a" / "plans" / "sub" / "f", "x");
    EXPECT_EQ(error_of([&] { find(); }),
              "\"Plans\" has a folder in more than one Space on this machine. Keep one and try "
              "again.");
    // Leaving out another Space counts the current one's folder too.
    EXPECT_NE(error_of([&] { project_folder_elsewhere(pool(), workspace, "uid-p", "Plans", a); }),
              "");
    // An unreadable or missing Space folder holds nothing.
    fs::remove_all(root / "a");
    EXPECT_EQ(find()->space_id, b);
    // An unknown workspace fails with the lookup's error.
    EXPECT_NE(error_of([&] {
                  project_folder_elsewhere(pool(), Uuid::v4(), "uid-p", "Plans", current);
              }).find("no rows"),
              std::string::npos);
}

TEST_F(HomeSteps, HeartbeatChecklistOfAHomeProject) {
    auto space = add_space("store");
    auto hp = add_home_project("Q3 Plans", "uid-q3");
    store_in(hp, space);
    // Not on this machine yet: the folder lookup's text.
    EXPECT_EQ(
        error_of([&] { heartbeat_checklist_path(*access, pool(), spaces::StorageServices{}, hp); }),
        "\"Q3 Plans\" has no folder on this machine yet. It may still be syncing — try again "
        "in a moment.");
    project_folder(root / "store", "q3-plans", "uid-q3");
    EXPECT_EQ(agent::project_context_path(pool(), spaces::StorageServices{}, hp),
              root / "store" / "q3-plans" / ".agents" / "AGENTS.md");
    EXPECT_EQ(heartbeat_checklist_path(*access, pool(), spaces::StorageServices{}, hp),
              root / "store" / "q3-plans" / ".agents" / "HEARTBEAT.md");
    EXPECT_FALSE(fs::exists(root / "store" / "q3-plans" / ".agents"));
}

TEST_F(HomeSteps, HeartbeatChecklistOfThePersonalDesk) {
    EXPECT_EQ(error_of([&] {
                  heartbeat_checklist_path(*access, pool(), spaces::StorageServices{},
                                           std::nullopt);
              }),
              "no organization-scoped session");
    sign_in("org_1");
    EXPECT_EQ(error_of([&] {
                  heartbeat_checklist_path(*access, pool(), spaces::StorageServices{},
                                           std::nullopt);
              }),
              "Your Personal space is not on this computer yet. Open Kaddis once to bring it "
              "here.");
    pool().execute(
        "insert into projects (workspace_id, name, slug, space_kind, owner_workos_user_id) values "
        "($1, 'Personal', 'personal', 'personal', 'user_1')",
        {workspace});
    EXPECT_EQ(heartbeat_checklist_path(*access, pool(), spaces::StorageServices{}, std::nullopt),
              root / "personal" / ".agents" / "orb" / "HEARTBEAT.md");
    sign_in("org_other");
    EXPECT_EQ(error_of([&] {
                  heartbeat_checklist_path(*access, pool(), spaces::StorageServices{},
                                           std::nullopt);
              }),
              "no local workspace for the session's organization");
}

}  // namespace
}  // namespace halvo::dispatch
