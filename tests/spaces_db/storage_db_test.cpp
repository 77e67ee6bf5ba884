// The home project storage resolver: the anchored Space, the Personal storage of a signed-out
// machine, the channel bind and the roster refresh through installed services, and every refusal.
#include "cloud/error.hpp"
#include "spaces/storage.hpp"
#include "spaces_fixture.hpp"

using namespace halvo;
using namespace halvo::spaces;
using test::thrown_text;

namespace {

class HomeStorage : public test::SpacesFixture {
  protected:
    void SetUp() override {
        SpacesFixture::SetUp();
        root = dir / "root";
        ws = add_workspace(root);
    }
    bool lost(const Uuid& home) {
        return pool()
            .query_one("select access_lost_at is not null as lost from home_projects where id = $1",
                       {home})
            .boolean("lost");
    }
    std::string lost_at(const Uuid& home) {
        return pool()
            .query_one("select access_lost_at::text as t from home_projects where id = $1", {home})
            .text("t");
    }
    std::filesystem::path root;
    Uuid ws;
};

std::string ready(const std::string& n) {
    return "Storage for \"" + n +
           "\" isn't ready yet. Kaddis couldn't finish setting it up. Try again in a moment.";
}
std::string unanchored(const std::string& n) {
    return "Storage for \"" + n + "\" has no space anchored yet. Try again in a moment.";
}
std::string not_set_up(const std::string& n) {
    return "Storage for \"" + n +
           "\" couldn't be set up on this machine. Check your connection and try again.";
}
std::string not_here(const std::string& n) {
    return "Storage for \"" + n + "\" isn't available on this machine yet. Try again in a moment.";
}
std::string no_access(const std::string& n) {
    return "You no longer have access to \"" + n + "\". Your local files are untouched.";
}

TEST_F(HomeStorage, AnchoredSpaceResolvesWithoutSessionOrCloud) {
    Uuid other_ws = add_workspace(dir / "other", "org_2");
    Uuid slugged = add_space(other_ws, {"team-a", "team"});
    Uuid rooted = add_space(ws, {"ref", "project", std::nullopt, "/srv/ref"});
    Uuid ch1 = Uuid::v4(), ch2 = Uuid::v4();
    cache_channel(ch1, slugged.hyphenated());
    cache_channel(ch2, rooted.hyphenated());

    // The folder follows the home project's workspace, not the one the Space row names.
    auto a =
        resolve_home_project_storage(pool(), StorageServices{}, add_home_project(ws, "Alpha", ch1));
    EXPECT_EQ(a.folder, root / "team-a");
    EXPECT_EQ(a.space_id, slugged);
    EXPECT_EQ(a.space_name, "team-a");
    EXPECT_EQ(
        resolve_home_project_storage(pool(), StorageServices{}, add_home_project(ws, "Beta", ch2))
            .folder,
        "/srv/ref");
}

TEST_F(HomeStorage, LostProjectIsRefusedAtOnce) {
    Uuid space = add_space(ws, {"s", "project"});
    Uuid ch = Uuid::v4();
    cache_channel(ch, space.hyphenated());
    Uuid home = add_home_project(ws, "Gone", ch);
    pool().execute("update home_projects set access_lost_at = now() where id = $1", {home});
    EXPECT_EQ(thrown_text([&] { resolve_home_project_storage(pool(), StorageServices{}, home); }),
              no_access("Gone"));
    EXPECT_EQ(
        thrown_text([&] { resolve_home_project_storage(pool(), StorageServices{}, Uuid::v4()); }),
        "no rows returned by a query that expected to return at least one row");
}

TEST_F(HomeStorage, SignedOutFallsBackToTheLocalPersonal) {
    Uuid ch = Uuid::v4();
    cache_channel(ch, Uuid::v4().hyphenated());  // anchored to a Space not on this machine
    Uuid home = add_home_project(ws, "Alpha", ch);
    add_space(ws, {"personal-1a2b3c4d", std::nullopt, "user_1"});

    auto first = resolve_home_project_storage(pool(), StorageServices{}, home);
    EXPECT_EQ(first.folder, root / "personal");
    EXPECT_EQ(first.space_name, "Personal");
    EXPECT_TRUE(std::filesystem::is_directory(root / "personal" / ".git"));
    auto second =
        resolve_home_project_storage(pool(), StorageServices{}, add_home_project(ws, "Beta"));
    EXPECT_EQ(second.space_id, first.space_id);

    // A second person keeping a Personal here: whose to use cannot be told.
    Uuid ws2 = add_workspace(dir / "two", "org_1");
    add_space(ws2, {"personal", "personal", "user_1"});
    add_space(ws2, {"personal-2", "personal", "user_2"});
    EXPECT_EQ(thrown_text([&] {
                  resolve_home_project_storage(pool(), StorageServices{},
                                               add_home_project(ws2, "G"));
              }),
              "sign in to use your Personal space");
    EXPECT_FALSE(std::filesystem::exists(dir / "two" / "personal"));
}

TEST_F(HomeStorage, ChannelBindFailures) {
    sign_in("user_1");
    Uuid home = add_home_project(ws, "Alpha");
    // Without the home projects' visibility filter a channel-less project is shown to nobody.
    EXPECT_EQ(thrown_text([&] { resolve_home_project_storage(pool(), StorageServices{}, home); }),
              no_access("Alpha"));

    std::vector<Uuid> visible{home};
    StorageServices s;
    s.visible_home_projects = [&](const db::Pool&, const std::vector<Uuid>&) { return visible; };
    // No channel bind on this machine.
    EXPECT_EQ(thrown_text([&] { resolve_home_project_storage(pool(), s, home); }), ready("Alpha"));
    EXPECT_FALSE(lost(home));

    visible.clear();
    EXPECT_EQ(thrown_text([&] { resolve_home_project_storage(pool(), s, home); }),
              no_access("Alpha"));

    visible = {home};
    s.bind_project_channel = [](const db::Pool&, const Uuid&) -> Uuid {
        throw Error("server said no");
    };
    EXPECT_EQ(thrown_text([&] { resolve_home_project_storage(pool(), s, home); }), ready("Alpha"));
    EXPECT_FALSE(lost(home));

    s.bind_project_channel = [](const db::Pool&, const Uuid&) -> Uuid {
        throw cloud::make_cloud_api_error({403, "forbidden", std::nullopt, std::nullopt})
            .context("bind");
    };
    EXPECT_EQ(thrown_text([&] { resolve_home_project_storage(pool(), s, home); }),
              no_access("Alpha"));
    ASSERT_TRUE(lost(home));
    // From now on the project is refused before anything else; the stamp keeps its time.
    pool().execute("update home_projects set access_lost_at = '2026-01-01Z' where id = $1", {home});
    EXPECT_EQ(thrown_text([&] { resolve_home_project_storage(pool(), s, home); }),
              no_access("Alpha"));
    EXPECT_EQ(lost_at(home), "2026-01-01 00:00:00+00");
}

TEST_F(HomeStorage, AnchorAndRosterOutcomes) {
    sign_in("user_1");
    Uuid anchored_space = Uuid::v4();
    Uuid good = Uuid::v4(), bad_text = Uuid::v4(), uncached = Uuid::v4();
    cache_channel(good, anchored_space.hyphenated());
    cache_channel(bad_text, "not-a-uuid");

    struct Case {
        const char* name;
        Uuid bound;
        std::function<bool()> refresh;  // empty: no roster refresh installed
        std::string expected;
        bool stamped;
    };
    auto fails = []() -> bool { throw Error("offline"); };
    auto unlisted = [] { return false; };
    auto listed_but_missing = [] { return true; };
    std::vector<Case> cases{
        {"A", uncached, {}, unanchored("A"), false},
        {"B", bad_text, {}, unanchored("B"), false},
        {"C", good, {}, not_set_up("C"), false},
        {"D", good, fails, not_set_up("D"), false},
        {"E", good, unlisted, no_access("E"), true},
        {"F", good, listed_but_missing, not_here("F"), false},
    };
    for (const auto& c : cases) {
        Uuid home = add_home_project(ws, c.name);
        StorageServices s;
        s.visible_home_projects = [](const db::Pool&, const std::vector<Uuid>& ids) { return ids; };
        Uuid bound = c.bound;
        s.bind_project_channel = [bound](const db::Pool&, const Uuid&) { return bound; };
        if (c.refresh)
            s.refresh_space_roster = [f = c.refresh](const db::Pool&, const std::string&,
                                                     const Uuid&) { return f(); };
        EXPECT_EQ(thrown_text([&] { resolve_home_project_storage(pool(), s, home); }), c.expected)
            << c.name;
        EXPECT_EQ(lost(home), c.stamped) << c.name;
    }

    // A refresh that brings the Space here resolves to it.
    Uuid home = add_home_project(ws, "G");
    StorageServices s;
    s.visible_home_projects = [](const db::Pool&, const std::vector<Uuid>& ids) { return ids; };
    s.bind_project_channel = [good](const db::Pool&, const Uuid&) { return good; };
    std::string asked;
    s.refresh_space_roster = [&](const db::Pool& p, const std::string& id, const Uuid& w) {
        asked = id;
        p.execute(
            "insert into projects (id, workspace_id, name, slug, space_kind) values ($1, $2, "
            "'Team', 'team', 'team')",
            {anchored_space, w});
        return true;
    };
    auto got = resolve_home_project_storage(pool(), s, home);
    EXPECT_EQ(asked, anchored_space.hyphenated());
    EXPECT_EQ(got.space_id, anchored_space);
    EXPECT_EQ(got.folder, root / "team");
    EXPECT_EQ(got.space_name, "Team");
}

}  // namespace
