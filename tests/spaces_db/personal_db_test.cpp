// The signed-in person's Personal Space, its agent folder, and the Personal Space as storage.
#include "spaces/personal.hpp"
#include "spaces/storage.hpp"
#include "spaces_fixture.hpp"

using namespace halvo;
using namespace halvo::spaces;
using test::thrown_text;

namespace {

constexpr const char* kNotHere =
    "Your Personal space is not on this computer yet. Open Kaddis once to bring it here.";

class PersonalSpace : public test::SpacesFixture {
  protected:
    void SetUp() override {
        SpacesFixture::SetUp();
        root = dir / "root";
        ws = add_workspace(root);
    }
    std::optional<Uuid> found() {
        auto p = find_personal_space(pool(), ws);
        return p ? std::optional<Uuid>(p->id) : std::nullopt;
    }
    std::filesystem::path root;
    Uuid ws;
};

TEST_F(PersonalSpace, NobodySignedIn) {
    add_user("user_1");
    add_space(ws, {"personal", "personal"});
    EXPECT_EQ(found(), std::nullopt);
    EXPECT_EQ(thrown_text([&] { resolve_personal_space(pool(), ws); }), kNotHere);
}

TEST_F(PersonalSpace, OwnedOrUnownedWhileTheOnlyLocalUser) {
    sign_in("user_1");
    Uuid unowned =
        add_space(ws, {"personal", "personal", std::nullopt, std::nullopt, "2026-01-01"});
    // Nobody in `users` yet: the unowned row is nobody's.
    EXPECT_EQ(found(), std::nullopt);
    add_user("user_1");
    pool().execute("insert into users (name, email) values ('local', 'local@example.com')");
    EXPECT_EQ(found(), unowned);
    EXPECT_EQ(resolve_personal_space(pool(), ws), root / "personal" / ".agents" / "orb");

    // A second person has signed in here: only owned rows count, oldest first, kind "personal".
    add_user("user_2", "2026-02-01");
    EXPECT_EQ(found(), std::nullopt);
    add_space(ws, {"personal-1", std::nullopt, "user_1", std::nullopt, "2026-01-02"});
    add_space(ws, {"mine-team", "team", "user_1", std::nullopt, "2026-01-02"});
    add_space(ws, {"theirs", "personal", "user_2", std::nullopt, "2026-01-01"});
    EXPECT_EQ(found(), std::nullopt);
    Uuid newer = add_space(ws, {"mine-b", "personal", "user_1", "/elsewhere/mine", "2026-03-02"});
    EXPECT_EQ(found(), newer);
    EXPECT_EQ(resolve_personal_space(pool(), ws),
              std::filesystem::path("/elsewhere/mine/.agents/orb"));
    Uuid older = add_space(ws, {"mine-a", "personal", "user_1", std::nullopt, "2026-03-01"});
    EXPECT_EQ(found(), older);
    auto row = find_personal_space(pool(), ws);
    EXPECT_EQ(row->slug, "mine-a");
    EXPECT_EQ(row->root_path, std::nullopt);
    EXPECT_EQ(row->space_access, std::nullopt);
}

TEST_F(PersonalSpace, StorageUsesTheOwnPersonalElseMakesOne) {
    sign_in("user_1");
    add_user("user_1");
    Uuid own = add_space(ws, {"personal", "personal", "user_1"});
    auto s = personal_space_storage(pool(), ws);
    EXPECT_EQ(s.space_id, own);
    EXPECT_EQ(s.folder, root / "personal");
    EXPECT_FALSE(std::filesystem::exists(root / "personal"));  // an existing Space is not touched

    // No Personal of the person's yet and nobody else's here: the "personal" row, made once.
    Uuid ws2 = add_workspace(dir / "two");
    pool().execute(
        "insert into projects (workspace_id, name, slug) values ($1, 'Old name', 'personal')",
        {ws2});
    auto made = personal_space_storage(pool(), ws2);
    EXPECT_EQ(made.space_name, "Personal");
    EXPECT_EQ(made.folder, dir / "two" / "personal");
    EXPECT_TRUE(std::filesystem::is_directory(dir / "two" / "personal"));
    EXPECT_EQ(personal_space_storage(pool(), ws2).space_id, made.space_id);
    EXPECT_EQ(pool()
                  .query_one("select count(*) as n from projects where workspace_id = $1", {ws2})
                  .int64("n"),
              1);

    // Somebody else keeps a Personal in the workspace: never handed to this person.
    Uuid ws3 = add_workspace(dir / "three");
    add_space(ws3, {"personal", std::nullopt, "user_2"});
    EXPECT_EQ(thrown_text([&] { personal_space_storage(pool(), ws3); }),
              "sign in to use your Personal space");
    EXPECT_EQ(thrown_text([&] { personal_space_storage(pool(), Uuid::v4()); }),
              "no rows returned by a query that expected to return at least one row");
}

TEST_F(PersonalSpace, SignedOutStorageTakesTheOnlyOwnersPersonal) {
    Uuid theirs = add_space(ws, {"personal", "personal", "user_1"});
    EXPECT_EQ(personal_space_storage(pool(), ws).space_id, theirs);
}

}  // namespace
