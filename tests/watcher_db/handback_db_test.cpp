// The split hand-back: what only this computer has moves into the Personal's "From this machine"
// and is committed there; the folder is set aside where it can be recovered; the row records it.
#include <gtest/gtest.h>

#include "pipeline_fixture.hpp"
#include "session/store.hpp"
#include "watcher/split_handback.hpp"

namespace halvo::watcher {
namespace {

namespace fs = std::filesystem;

class Handback : public test::PipelineFixture {
  protected:
    void SetUp() override {
        PipelineFixture::SetUp();
        test::use_private_credential_vault(env, dir.path() / "xdg");
        general = add_space("gen", "general");
    }
    void sign_in_with_personal() {
        session::session_store(std::nullopt)
            ->save({test::make_jwt(R"({"org_id":"org_1"})"),
                    "refresh",
                    {"user_1", "u@example.com", "U", std::nullopt}});
        pool().execute(
            "insert into users (name, email, workos_user_id) values ('Ada', 'ada@example.com', "
            "'user_1')");
        personal = add_space("personal", "personal");
        pool().execute("update projects set owner_workos_user_id = 'user_1' where id = $1",
                       {personal.id});
    }
    MeasureLocalOnlyWork measuring(std::vector<std::string> only_here) {
        return [only_here](const fs::path&, const SpaceRow&, const SplitFolder&) {
            return std::optional<LocalOnlyMeasure>(LocalOnlyMeasure{only_here, {}});
        };
    }
    std::optional<db::Row> handback_row() {
        return pool().query_opt(
            "select personal_id, kept_at, files, project_uid from split_handbacks where dir = "
            "'Design'");
    }

    test::ScopedEnv env;
    SpaceRow general, personal;
    SplitFolder folder{"Design", Uuid::v4(), std::nullopt};
};

TEST_F(Handback, NothingOnlyHereLeavesWithARecoverableCopy) {
    write("gen/Design/a.md", "---\nid: A\n---\n");
    write("gen/Design/.halvo/project.json", R"({"project_uid":"p-1","name":"Design"})");
    index({"gen/Design/a.md"});
    hand_back_unjoined_folder(ctx(), workspace, root() / "gen", general, folder, measuring({}));
    EXPECT_FALSE(fs::exists(root() / "gen/Design"));
    EXPECT_FALSE(rows(general.id).count("Design/a.md"));
    auto row = handback_row();
    ASSERT_TRUE(row);
    EXPECT_FALSE(row->opt_uuid("personal_id"));
    EXPECT_EQ(row->int64("files"), 0);
    EXPECT_EQ(row->opt_text("project_uid"), "p-1");
    std::size_t aside = 0;
    for (const auto& e : fs::directory_iterator(handback_recovery_dir(root() / "gen"))) {
        EXPECT_TRUE(fs::exists(e.path() / "a.md"));
        ++aside;
    }
    EXPECT_EQ(aside, 1u);
}

TEST_F(Handback, ClearingAFoldersRowsIsOneChange) {
    write("gen/Design/a.md", "---\nid: A\n---\n");
    index({"gen/Design/a.md"});
    pool().execute(
        "insert into collections (project_id, rel_path, name, schema) values ($1, "
        "'Design/tasks', 'Tasks', '{}')",
        {general.id});
    auto collections = [&] {
        return pool()
            .query_one("select count(*) as n from collections where project_id = $1", {general.id})
            .int64("n");
    };
    // The last of the deletes fails: the collection deleted before it comes back with the rollback.
    pool().execute(
        "create function refuse_delete() returns trigger language plpgsql as $$ begin raise "
        "exception 'refused'; end $$");
    pool().execute(
        "create trigger refuse_file_delete before delete on files for each row execute function "
        "refuse_delete()");
    EXPECT_THROW(clear_folder_index_rows(pool(), general.id, "Design"), Error);
    EXPECT_EQ(collections(), 1);
    EXPECT_TRUE(rows(general.id).count("Design/a.md"));
    pool().execute("drop trigger refuse_file_delete on files");
    clear_folder_index_rows(pool(), general.id, "Design");
    EXPECT_EQ(collections(), 0);
    EXPECT_FALSE(rows(general.id).count("Design/a.md"));
}

TEST_F(Handback, FilesOnlyHereAreKeptAndCommittedInThePersonal) {
    sign_in_with_personal();
    write("gen/Design/notes/a.md", "---\nid: A\n---\nmine\n");
    write("gen/Design/b.md", "---\nid: B\n---\n");
    write("personal/From this machine/Design/placeholder", "");  // the first place is taken
    auto measure = measuring({"Design/notes/a.md", "Design/b.md"});
    hand_back_unjoined_folder(ctx(), workspace, root() / "gen", general, folder, measure);
    const fs::path kept = root() / "personal/From this machine/Design-2";
    EXPECT_EQ(test::read_text(kept / "notes/a.md"), "---\nid: A\n---\nmine\n");
    EXPECT_TRUE(fs::exists(kept / "b.md"));
    EXPECT_EQ(log("personal").front(), "halvo: update 2 files");
    auto row = handback_row();
    ASSERT_TRUE(row);
    EXPECT_EQ(row->opt_text("kept_at"), "From this machine/Design-2");
    EXPECT_EQ(row->int64("files"), 2);
    EXPECT_EQ(row->opt_uuid("personal_id"), personal.id);

    // A second pass for the same folder name reuses the place and never replaces a kept file.
    write("gen/Design/b.md", "---\nid: B2\n---\n");
    hand_back_unjoined_folder(ctx(), workspace, root() / "gen", general, folder,
                              measuring({"Design/b.md"}));
    EXPECT_TRUE(fs::exists(kept / "b-2.md"));
    EXPECT_EQ(handback_row()->int64("files"), 3);
}

TEST_F(Handback, WithoutAPersonalTheFolderStays) {
    write("gen/Design/a.md", "x");
    try {
        hand_back_unjoined_folder(ctx(), workspace, root() / "gen", general, folder,
                                  measuring({"Design/a.md"}));
        FAIL();
    } catch (const Error& e) {
        EXPECT_EQ(e.display(),
                  "holds files only this computer has and this machine has no Personal to keep "
                  "them in");
    }
    EXPECT_TRUE(fs::exists(root() / "gen/Design/a.md"));
    auto cannot_tell = [](const fs::path&, const SpaceRow&, const SplitFolder&) {
        return std::optional<LocalOnlyMeasure>();
    };
    EXPECT_THROW(
        hand_back_unjoined_folder(ctx(), workspace, root() / "gen", general, folder, cannot_tell),
        Error);
}

// A row recorded earlier with nothing kept gets its place filled in, not left empty.
TEST_F(Handback, AnEarlierEmptyRowIsFilled) {
    sign_in_with_personal();
    pool().execute(
        "insert into split_handbacks (workspace_id, dir, project_id) values ($1, 'Design', $2)",
        {workspace.id, folder.project_id});
    write("gen/Design/a.md", "---\nid: A\n---\n");
    hand_back_unjoined_folder(ctx(), workspace, root() / "gen", general, folder,
                              measuring({"Design/a.md"}));
    auto row = handback_row();
    EXPECT_EQ(row->opt_text("kept_at"), "From this machine/Design");
    EXPECT_EQ(row->opt_uuid("personal_id"), personal.id);
    EXPECT_EQ(row->int64("files"), 1);
}

}  // namespace
}  // namespace halvo::watcher
