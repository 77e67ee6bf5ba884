// Moves between Spaces against real repositories and the real server: free names at the
// destination root, commits on both sides (none for a hand-back), sub-pages promoted, and the
// links of every Space that named a moved document re-pointed.
#include "wiki/space_moves.hpp"
#include "folders_fixture.hpp"
#include "sync/trigger.hpp"

namespace halvo::wiki::testing {
namespace {

using dispatch::testing::err;
using dispatch::testing::ok;

class SpaceMoves : public FoldersFixture {
  protected:
    void SetUp() override {
        FoldersFixture::SetUp();
        third = add_space("t");
    }
    json move(const spaces::Project& from, const std::string& path, const spaces::Project& to) {
        auto a = cmd("move_to_space", {{"fromProjectId", from.id.hyphenated()},
                                       {"relPath", path},
                                       {"toProjectId", to.id.hyphenated()}});
        EXPECT_TRUE(a.ok) << a.body;
        return a.ok ? json::parse(a.body) : json{};
    }
    void link(const spaces::Project& in, const std::string& src, const std::string& dst_doc,
              const std::optional<Uuid>& dst_space) {
        pool().execute(
            "insert into links (project_id, src_doc_id, raw_target, dst_doc_id, dst_project_id) "
            "values ($1, $2, 'x', $3, $4)",
            {in.id, src, dst_doc, dst_space});
    }
    std::optional<Uuid> link_space(const std::string& src) {
        auto row =
            pool().query_one("select dst_project_id from links where src_doc_id = $1", {src});
        if (row.is_null("dst_project_id")) return std::nullopt;
        return row.uuid("dst_project_id");
    }
    spaces::Project third;
};

TEST_F(SpaceMoves, ADocumentMovesWithItsLinksRepointedAndItsSubPagesPromoted) {
    put(space, {{"notes/plan.md", "---\nid: P\ntitle: Plan\n---\nplan\n"},
                {"notes/child.md", "---\nid: C\n---\nchild\n"}});
    put(other, {{"plan.md", "---\nid: Q\n---\ntaken\n"}});
    pool().execute(
        "insert into doc_parent (project_id, child_doc_id, parent_doc_id) values ($1, 'C', 'P'), "
        "($1, 'P', 'Z')",
        {space.id});
    link(third, "T1", "P", space.id);      // from a third Space, at the source
    link(space, "S1", "P", std::nullopt);  // inside the source, unresolved Space
    link(third, "T2", "P", third.id);      // a document of the same id elsewhere
    const auto before_third = log(third);

    auto answer = move(space, "/notes/plan.md", other);
    EXPECT_EQ(answer["project_id"], other.id.hyphenated());
    const auto arrived = answer["rel_path"].get<std::string>();
    EXPECT_TRUE(arrived.size() == 12 && arrived.rfind("plan-", 0) == 0 &&
                arrived.substr(9) == ".md")
        << arrived;
    EXPECT_EQ(read(other, arrived), "---\nid: P\ntitle: Plan\n---\nplan\n");
    EXPECT_EQ(read(other, "plan.md"), "---\nid: Q\n---\ntaken\n");
    EXPECT_FALSE(fs::exists(folder(space) / "notes/plan.md"));
    EXPECT_TRUE(has_row(other, arrived));
    EXPECT_FALSE(has_row(space, "notes/plan.md"));
    EXPECT_EQ(run("git -C '" + folder(other).string() + "' ls-files " + arrived), arrived + "\n");
    EXPECT_EQ(run("git -C '" + folder(space).string() + "' ls-files notes/plan.md"), "");
    EXPECT_EQ(link_space("T1"), other.id);
    EXPECT_EQ(link_space("S1"), other.id);
    EXPECT_EQ(link_space("T2"), third.id);
    EXPECT_EQ(log(third), before_third);
    EXPECT_EQ(pool().query_one("select count(*) as n from doc_parent").int64("n"), 0);
}

TEST_F(SpaceMoves, AFolderArrivesWhole) {
    put(space, {{"notes/x/a.md", "---\nid: A\n---\na\n"}, {"notes/b.txt", "b"}});
    fs::create_directories(folder(other) / "notes");
    link(third, "T1", "A", space.id);

    auto answer = move(space, "notes", other);
    const auto arrived = answer["rel_path"].get<std::string>();
    EXPECT_EQ(arrived.rfind("notes-", 0), 0u) << arrived;
    EXPECT_EQ(read(other, arrived + "/x/a.md"), "---\nid: A\n---\na\n");
    EXPECT_TRUE(has_row(other, arrived + "/b.txt"));
    EXPECT_EQ(
        pool().query_one("select project_id from pages where doc_id = 'A'").uuid("project_id"),
        other.id);
    EXPECT_FALSE(has_row(space, "notes/x/a.md"));
    EXPECT_NE(log(space).find("halvo: delete dir notes"), std::string::npos);
    EXPECT_EQ(link_space("T1"), other.id);
    EXPECT_EQ(run("git -C '" + folder(other).string() + "' status --porcelain"), "");
}

TEST_F(SpaceMoves, AHandBackCommitsNothingInTheRetiredSpace) {
    put(space, {{"old/a.md", "---\nid: A\n---\na\n"}, {"one.md", "---\nid: O\n---\no\n"}});
    const auto before = log(space);
    const auto svc = default_doc_services();
    try {
        hand_back_folder(svc, pool(), space.id, "one.md", other.id);
        ADD_FAILURE() << "a file was handed back";
    } catch (const Error& e) {
        EXPECT_EQ(e.outermost(), "a hand-back moves a folder; \"one.md\" is a file");
    }
    EXPECT_TRUE(fs::exists(folder(space) / "one.md"));
    auto r = hand_back_folder(svc, pool(), space.id, "old", other.id);
    EXPECT_EQ(r.rel_path, "old");
    EXPECT_EQ(log(space), before);
    EXPECT_FALSE(has_row(space, "old/a.md"));
    EXPECT_TRUE(has_row(other, "old/a.md"));
}

TEST_F(SpaceMoves, NothingMovesForTheSameSpaceAMissingPathOrAMissingDestination) {
    put(space, {{"a.md", "---\nid: A\n---\na\n"}});
    EXPECT_EQ(move(space, "/a.md", space),
              (json{{"project_id", space.id.hyphenated()}, {"rel_path", "a.md"}}));
    EXPECT_EQ(move(space, "gone.md", other),
              (json{{"project_id", space.id.hyphenated()}, {"rel_path", "gone.md"}}));
    EXPECT_EQ(cmd("move_to_space", {{"fromProjectId", space.id.hyphenated()},
                                    {"relPath", "/"},
                                    {"toProjectId", other.id.hyphenated()}}),
              err("path must not be empty: \"/\""));
    fs::remove_all(folder(other));
    EXPECT_FALSE(cmd("move_to_space", {{"fromProjectId", space.id.hyphenated()},
                                       {"relPath", "a.md"},
                                       {"toProjectId", other.id.hyphenated()}})
                     .ok);
    EXPECT_TRUE(fs::exists(folder(space) / "a.md"));
    EXPECT_TRUE(has_row(space, "a.md"));
    EXPECT_FALSE(fs::exists(folder(other)));
}

TEST_F(SpaceMoves, LinksAreNeitherMovedNorReplaced) {
    // A source folder that is a link out of the Space is refused.
    test::TempDir outside{"halvo-outside"};
    test::write_text(outside / "secret.md", "s");
    fs::create_directory_symlink(outside.path(), folder(space) / "ln");
    EXPECT_FALSE(cmd("move_to_space", {{"fromProjectId", space.id.hyphenated()},
                                       {"relPath", "ln"},
                                       {"toProjectId", other.id.hyphenated()}})
                     .ok);
    EXPECT_TRUE(fs::is_symlink(folder(space) / "ln"));
    EXPECT_FALSE(fs::exists(folder(other) / "ln"));
    // So is what lies behind one.
    EXPECT_FALSE(cmd("move_to_space", {{"fromProjectId", space.id.hyphenated()},
                                       {"relPath", "ln/secret.md"},
                                       {"toProjectId", other.id.hyphenated()}})
                     .ok);
    EXPECT_TRUE(fs::exists(outside / "secret.md"));
    EXPECT_FALSE(fs::exists(folder(other) / "secret.md"));

    // A dangling link at the destination looks free but is never replaced: the file takes
    // another name and the link stays.
    put(space, {{"a.md", "---\nid: A\n---\na\n"}});
    fs::create_symlink(folder(other) / "nowhere", folder(other) / "a.md");
    auto answer = move(space, "a.md", other);
    EXPECT_NE(answer["rel_path"], "a.md");
    EXPECT_TRUE(fs::is_symlink(folder(other) / "a.md"));
    EXPECT_EQ(read(other, answer["rel_path"].get<std::string>()), "---\nid: A\n---\na\n");
}

TEST_F(SpaceMoves, AHomeProjectConversionMovesTheFolderThenAsksBothSpacesToSync) {
    put(space, {{"proj/a.md", "---\nid: A\n---\na\n"}});
    while (sync::next_sync_trigger()) {
    }
    std::vector<std::string> steps;
    HomeProjectMoveHooks hooks{
        [&](const fs::path& a, const fs::path& b) {
            steps.push_back("engines " + a.filename().string() + " " + b.filename().string());
        },
        [&](const Uuid&) { steps.push_back("sessions"); },
        [&](const Uuid& s) { steps.push_back(s == space.id ? "pending source" : "pending ?"); }};
    const auto home = Uuid::v4();
    move_home_project_between_spaces(default_doc_services(), pool(), home, folder(space) / "proj",
                                     folder(other) / "proj", "proj", space.id, other.id, hooks);
    EXPECT_TRUE(fs::exists(folder(other) / "proj/a.md"));
    EXPECT_EQ(steps, (std::vector<std::string>{"engines proj proj", "sessions", "pending source"}));
    EXPECT_EQ(sync::next_sync_trigger(), (sync::SyncTrigger{space.id, "project-converted"}));
    EXPECT_EQ(sync::next_sync_trigger(), (sync::SyncTrigger{other.id, "project-converted"}));
}

}  // namespace
}  // namespace halvo::wiki::testing
