// Personal ownership, placement (claim, park, revive) and the bring-up against the fake cloud.
#include "fakes/cloud/fake_cloud.hpp"
#include "git/repository.hpp"
#include "spaces/bring_up.hpp"
#include "spaces/personal.hpp"
#include "spaces/placement.hpp"
#include "spaces_fixture.hpp"

using namespace halvo;
using namespace halvo::spaces;
using test::thrown_text;

namespace {

class Placement : public test::SpacesFixture {
  protected:
    void SetUp() override {
        SpacesFixture::SetUp();
        env.set("HALVO_UNSAFE_ENV", "1");
        env.set("CLOUD_URL", fake.base_url());
        root = dir / "root";
        std::filesystem::create_directories(root);
        ws = add_workspace(root);
    }
    struct State {
        std::optional<std::string> owner, reason;
        bool operator==(const State&) const = default;
    };
    State state(const Uuid& id) {
        auto r = pool().query_one(
            "select owner_workos_user_id, access_lost_reason from projects where id = $1", {id});
        return {r.opt_text("owner_workos_user_id"), r.opt_text("access_lost_reason")};
    }
    static records::Space cloud_space(const std::string& id, const std::string& kind = "personal") {
        records::Space s;
        s.project_id = id;
        s.kind = kind;
        s.name = "Personal";
        return s;
    }
    void cloud_lists(const std::vector<records::Space>& spaces) {
        fake.on("GET", "/spaces", fakes::Answer::json(200, rec::write(spaces)));
    }
    fakes::FakeCloud fake;
    std::filesystem::path root;
    Uuid ws;
};

TEST_F(Placement, OwnershipLookupsAndOwnerRecording) {
    add_user("user_1");
    Uuid kindless =
        add_space(ws, {"personal-0a1b2c3d", std::nullopt, "user_1", std::nullopt, "2026-01-01"});
    Uuid slugged = add_space(ws, {"personal", std::nullopt, "user_1", std::nullopt, "2026-02-01"});
    EXPECT_EQ(find_own_personal(pool(), "user_1", ws)->id, slugged);
    EXPECT_FALSE(find_own_personal_strict(pool(), "user_1", ws));
    Uuid mine = add_space(ws, {"p", "personal", "user_1"});
    EXPECT_EQ(find_own_personal(pool(), "user_1", ws)->id, mine);
    EXPECT_EQ(find_own_personal_strict(pool(), "user_1", ws)->id, mine);
    // Another kind comes before no kind, after "personal".
    Uuid team = add_space(ws, {"t", "team", "user_1"});
    pool().execute("update projects set space_kind = null where id = $1", {mine});
    EXPECT_EQ(find_own_personal(pool(), "user_1", ws)->id, team);
    (void)kindless;

    EXPECT_TRUE(project_owned_by(pool(), "user_1", mine));
    EXPECT_FALSE(project_owned_by(pool(), "user_2", mine));
    EXPECT_FALSE(project_owned_by(pool(), "user_1", Uuid::v4()));

    // The owner is written only for the signed-in person; only "other-account" is lifted.
    Uuid parked = add_space(ws, {"pk", "personal"});
    pool().execute(
        "update projects set access_lost_at = now(), access_lost_reason = 'other-account' where id "
        "= $1",
        {parked});
    Uuid bounded = add_space(ws, {"wb", "personal"});
    pool().execute(
        "update projects set access_lost_at = now(), access_lost_reason = 'workspace-boundary' "
        "where id = $1",
        {bounded});
    set_project_owner(pool(), "user_1", parked);  // nobody signed in
    EXPECT_EQ(state(parked), (State{std::nullopt, "other-account"}));
    sign_in("user_1");
    set_project_owner(pool(), "user_1", parked);
    set_project_owner(pool(), "user_1", bounded);
    EXPECT_EQ(state(parked), (State{"user_1", std::nullopt}));
    EXPECT_EQ(state(bounded), (State{"user_1", "workspace-boundary"}));
    set_project_owner(pool(), "user_2", mine);  // not the signed-in person
    EXPECT_EQ(state(mine).owner, "user_1");
}

TEST_F(Placement, ClaimParkAndRevive) {
    sign_in("user_1");
    add_user("user_1", "2026-01-01");
    Uuid unowned = add_space(ws, {"personal", std::nullopt});
    Uuid general = add_space(ws, {"general", "general"});
    Uuid retired = add_space(ws, {"gone", "personal", "user_2"});
    pool().execute(
        "update projects set access_lost_at = now(), access_lost_reason = 'no-access' where id = "
        "$1",
        {retired});

    // Sole identity: the unowned Personal-looking row is claimed, not parked.
    place_personal_rows(pool(), "user_1", std::nullopt, ws);
    EXPECT_EQ(state(unowned), (State{"user_1", std::nullopt}));
    EXPECT_EQ(state(general), (State{}));
    // Owned by nobody known here: claimed too, its retirement kept.
    EXPECT_EQ(state(retired), (State{"user_1", "no-access"}));

    // A second person arrives: the first one's row is parked, and the cloud names theirs.
    add_user("user_2", "2026-02-01");
    sign_in("user_2");
    Uuid theirs = add_space(ws, {"personal-11112222", "personal", "user_1"});
    place_personal_rows(pool(), "user_2", std::nullopt, ws);  // stale caller: writes nothing
    place_personal_rows(pool(), "user_2", records::Space{theirs.hyphenated(), "personal", "P"}, ws);
    EXPECT_EQ(state(unowned), (State{"user_1", "other-account"}));
    EXPECT_EQ(state(theirs), (State{"user_2", std::nullopt}));
    EXPECT_EQ(state(retired), (State{"user_1", "no-access"}));
    auto facts = personal_space_facts(pool(), ws);
    EXPECT_EQ(facts.own_slug, "personal-11112222");
    EXPECT_EQ(facts.parked_slugs, std::vector<std::string>{"personal"});
    EXPECT_EQ(facts.desk_index,
              (root / "personal-11112222" / ".agents" / "orb" / "apps" / "my-space" / "index.html")
                  .string());

    // Back to the first person: their row is revived, the second's parked.
    sign_in("user_1");
    place_personal_rows(pool(), "user_1", std::nullopt, ws);
    EXPECT_EQ(state(unowned), (State{"user_1", std::nullopt}));
    EXPECT_EQ(state(theirs), (State{"user_2", "other-account"}));
    EXPECT_EQ(parked_personal_slugs(pool(), ws), std::vector<std::string>{"personal-11112222"});
    // Again: nothing changes.
    place_personal_rows(pool(), "user_1", std::nullopt, ws);
    EXPECT_EQ(state(unowned), (State{"user_1", std::nullopt}));
    // A non-uuid cloud record claims nothing by id.
    EXPECT_EQ(cloud_personal_uuid(records::Space{"abc", "personal", "P"}), std::nullopt);
}

TEST_F(Placement, BringUpNobodySignedIn) {
    EXPECT_EQ(bring_personal_space(*access, pool(), ws), std::nullopt);
    EXPECT_EQ(fake.requests().size(), 0u);
}

TEST_F(Placement, BringUpFindsTheOwnRowWithoutAskingTheCloud) {
    sign_in("user_1");
    add_user("user_1");
    Uuid mine = add_space(ws, {"personal-aaaabbbb", "personal", "user_1"});
    EXPECT_EQ(bring_personal_space(*access, pool(), ws)->id, mine);
    EXPECT_EQ(fake.count("GET", "/spaces"), 0u);
}

TEST_F(Placement, BringUpMintsWhenTheCloudFails) {
    sign_in("user_1");
    add_user("user_1");
    fake.on("GET", "/spaces", fakes::Answer::json(500, R"({"error":"x"})"));
    // Something already stands at "personal" in the workspace root.
    test::write_text(root / "personal", "a file");
    auto p = bring_personal_space(*access, pool(), ws);
    ASSERT_TRUE(p);
    EXPECT_EQ(p->name, "Personal");
    EXPECT_EQ(p->space_kind, std::nullopt);
    EXPECT_EQ(p->root_path, std::nullopt);
    ASSERT_EQ(p->slug.size(), std::string("personal-").size() + 8);
    EXPECT_EQ(p->slug.rfind("personal-", 0), 0u);
    EXPECT_EQ(state(p->id).owner, "user_1");
    EXPECT_TRUE(git::try_open_exact(root / p->slug));
    EXPECT_EQ(fake.count("GET", "/spaces"), 1u);
}

TEST_F(Placement, BringUpBringsTheCloudsPersonal) {
    sign_in("user_1");
    add_user("user_1");
    Uuid id = Uuid::v4();
    cloud_lists({cloud_space(Uuid::v4().hyphenated(), "general"), cloud_space(id.hyphenated())});
    auto p = bring_personal_space(*access, pool(), ws);
    ASSERT_TRUE(p);
    EXPECT_EQ(p->id, id);
    EXPECT_EQ(p->space_kind, "personal");
    EXPECT_EQ(state(id).owner, "user_1");
    EXPECT_TRUE(git::try_open_exact(root / p->slug));
}

TEST_F(Placement, BringUpClaimsAnUnclaimedRowAndRefusesANonUuidPersonal) {
    sign_in("user_1");
    add_user("user_1");
    Uuid old_row = add_space(ws, {"personal", std::nullopt});
    cloud_lists({});
    EXPECT_EQ(bring_personal_space(*access, pool(), ws)->id, old_row);
    EXPECT_EQ(fake.count("GET", "/spaces"), 1u);

    add_user("user_2", "2026-02-01");
    sign_in("user_2");
    cloud_lists({cloud_space("abc")});
    EXPECT_EQ(thrown_text([&] { bring_personal_space(*access, pool(), ws); }),
              "the cloud named a non-uuid Personal abc");
}

}  // namespace
