// The project channel binding, the channel id step and the command `project_channel_ensure`,
// against a migrated local index and the loopback fake cloud.
#include <nlohmann/json.hpp>

#include "channels/channel_cache.hpp"
#include "channels/commands.hpp"
#include "channels/project_channel.hpp"
#include "channels/project_steps.hpp"
#include "channels_fixture.hpp"
#include "cloud/error.hpp"
#include "support/log_capture.hpp"

using namespace halvo;
using namespace halvo::dispatch::testing;
using namespace halvo::channels;

namespace {

const Uuid kChannel = *Uuid::parse("11111111-2222-4333-8444-555555555555");

std::string channel_answer(const std::string& extra = "") {
    return R"({"id":")" + kChannel.hyphenated() + R"(","projectUid":"uid-a","title":"Alpha",)" +
           R"("spaceProjectId":"sp-1","seq":10,"unread":15,"mentions":2,"visibility":"public")" +
           extra + "}";
}

class ProjectChannel : public test::ChannelsFixture {
  protected:
    std::size_t posts() { return fake.count("POST", "/channels/project"); }
    std::string name_of(const Uuid& project) {
        return server.pool()
            .query_one("select name from home_projects where id = $1", {project})
            .text("name");
    }
    Uuid add_workspace_here() {
        return add_workspace("org_1", (server.root() / Uuid::v4().hyphenated()).string());
    }
    // The binding's failure text ("" when it binds).
    std::string bind_error(const Uuid& project, bool heal) {
        try {
            channels::bind_project_channel(access, server.pool(), project, heal);
        } catch (const Error& e) {
            return e.display();
        }
        return "";
    }
    std::optional<Uuid> bound(const Uuid& project) {
        return server.pool()
            .query_one("select channel_id from home_projects where id = $1", {project})
            .opt_uuid("channel_id");
    }
};

}  // namespace

TEST_F(ProjectChannel, BoundProjectAnswersItsChannelWithoutAskingTheCloud) {
    auto p = add_home_project("Alpha", "uid-a", kChannel);
    EXPECT_EQ(channels::ensure_project_channel_id(access, *state, p), kChannel);
    EXPECT_TRUE(fake.requests().empty());
}

TEST_F(ProjectChannel, UnboundProjectIsBoundOnceThenReadFromItsRow) {
    fake.on("POST", "/channels/project",
            fakes::Answer::json(200, channel_answer(R"(,"notifyLevel":"mentions")")));
    auto p = add_home_project("Alpha", "uid-a");

    EXPECT_EQ(channels::ensure_project_channel_id(access, *state, p), kChannel);
    ASSERT_EQ(posts(), 1u);
    auto req = fake.requests().front();
    EXPECT_EQ(
        nlohmann::json::parse(req.body),
        nlohmann::json({{"projectUid", "uid-a"}, {"name", "Alpha"}, {"visibility", "public"}}));
    EXPECT_EQ(req.header("authorization"), "Bearer " + token_for("org_1"));
    EXPECT_EQ(bound(p), kChannel);

    // The cache row under the session's organisation; without a read mark from the cloud, the
    // unread tail is all that counts as unread, never below zero.
    auto row = server.pool().query_one(
        "select org_id, last_seq, last_read_seq, unread, mentions, title from channel_cache "
        "where id = $1",
        {kChannel});
    EXPECT_EQ(row.text("org_id"), "org_1");
    EXPECT_EQ(row.int64("last_seq"), 10);
    EXPECT_EQ(row.int64("last_read_seq"), 0);
    EXPECT_EQ(row.int64("unread"), 15);
    EXPECT_EQ(row.int64("mentions"), 2);
    ASSERT_TRUE(channels::channel_notify_setting(kChannel));
    EXPECT_EQ(channels::channel_notify_setting(kChannel)->level, "mentions");

    EXPECT_EQ(channels::ensure_project_channel_id(access, *state, p), kChannel);
    EXPECT_EQ(posts(), 1u);
}

TEST_F(ProjectChannel, CommandAnswersTheCachedChannelAndRefusesAnotherOrgsWorkspace) {
    auto app = app_with_state(dispatch::testing::handler_of(&channels::register_commands));
    fake.on(
        "POST", "/channels/project",
        fakes::Answer::json(200, channel_answer(R"(,"archivedAt":"2026-03-04T05:06:07+02:00")")));
    auto p = add_home_project("Alpha", "uid-a");
    auto a =
        call(app, "project_channel_ensure", R"({"homeProjectId":")" + p.hyphenated() + R"("})");
    EXPECT_EQ(a, ok(R"({"id":")" + kChannel.hyphenated() +
                    R"(","projectUid":"uid-a","spaceProjectId":"sp-1","title":"Alpha",)"
                    R"("lastSeq":10,"lastReadSeq":0,"unread":15,"mentions":2,)"
                    R"("visibility":"public","notifyLevel":null,"mutedUntil":null,)"
                    R"("archivedAt":"2026-03-04T03:06:07Z"})"));

    // A workspace of another organisation is refused before the cloud is asked.
    fake.clear_log();
    auto other = add_workspace("org_2", (server.root() / "ws2").string());
    auto q = add_home_project("Beta", "uid-b", std::nullopt, other);
    EXPECT_EQ(
        call(app, "project_channel_ensure", R"({"homeProjectId":")" + q.hyphenated() + R"("})"),
        err("project Beta belongs to another org's workspace — not minting its channel "
            "through the active session"));
    EXPECT_TRUE(fake.requests().empty());
    EXPECT_EQ(bound(q), std::nullopt);

    EXPECT_EQ(call(app, "project_channel_ensure",
                   R"({"homeProjectId":")" + Uuid::v4().hyphenated() + R"("})"),
              err("no rows returned by a query that expected to return at least one row"));
}

TEST_F(ProjectChannel, ChannelIsReleasedFromAProjectOfAnotherIdentity) {
    test::LogCapture logs;
    auto old = add_home_project("Old", "uid-old", kChannel);
    auto p = add_home_project("Alpha", "uid-a");
    fake.on("POST", "/channels/project", fakes::Answer::json(200, channel_answer()));

    EXPECT_EQ(channels::project_channel_ensure(access, *state, p).id, kChannel);
    EXPECT_EQ(bound(p), kChannel);
    EXPECT_EQ(bound(old), std::nullopt);
    EXPECT_EQ(logs.joined(), "halvo_lib::home home: released channel " + kChannel.hyphenated() +
                                 " from project Old (" + old.hyphenated() +
                                 ") — its identity does not match the channel's (uid-a); it "
                                 "re-heals via its own uid\n");
}

TEST_F(ProjectChannel, HolderThatIsNotReleasedFailsTheBindingAndTheHealPutsTheNameBack) {
    // The same identity in another workspace, and a channel without identity: neither releases.
    struct Case {
        const char* project_uid;
        const char* holder_uid;
    };
    for (auto c : {Case{"uid-a", "uid-a"}, Case{"  ", "uid-other"}}) {
        SCOPED_TRACE(c.holder_uid);
        server.pool().execute("update home_projects set channel_id = null");
        auto holder = add_home_project("Holder", c.holder_uid, kChannel, add_workspace_here());
        auto p = add_home_project("Alpha", "uid-a", std::nullopt, add_workspace_here());
        fake.on(
            "POST", "/channels/project",
            fakes::Answer::json(200, R"({"id":")" + kChannel.hyphenated() + R"(","projectUid":")" +
                                         c.project_uid + R"(","seq":0,"unread":0})"));
        EXPECT_EQ(bind_error(p, false),
                  "projects Alpha and Holder both resolve to the same channel");
        // Healing renames it; its second binding meets the holder again, and the name comes back.
        test::LogCapture logs;
        EXPECT_EQ(bind_error(p, true),
                  "projects alpha-2 and Holder both resolve to the same channel");
        EXPECT_EQ(name_of(p), "Alpha");
        EXPECT_EQ(logs.joined(), "halvo_lib home: Alpha (" + p.hyphenated() + ") lost channel " +
                                     kChannel.hyphenated() + " to Holder (" + holder.hyphenated() +
                                     ") — renaming it and opening a channel of its own\n");
        EXPECT_EQ(bound(holder), kChannel);
        EXPECT_EQ(bound(p), std::nullopt);
    }
}

TEST_F(ProjectChannel, HealTakesTheFirstFreeNumberedNameAndItsOwnChannel) {
    const auto own = Uuid::v4();
    auto holder = add_home_project("Holder", "uid-a", kChannel, add_workspace_here());
    add_home_project("design-2", "uid-x");
    auto p = add_home_project("design-7", "uid-a");
    fake.script("POST", "/channels/project",
                {fakes::Answer::json(200, channel_answer()),
                 fakes::Answer::json(200, R"({"id":")" + own.hyphenated() +
                                              R"(","projectUid":"uid-a","seq":0,"unread":0})")});
    EXPECT_EQ(channels::project_channel_ensure(access, *state, p).id, own);
    EXPECT_EQ(name_of(p), "design-3");
    EXPECT_EQ(bound(p), own);
    EXPECT_EQ(bound(holder), kChannel);
    EXPECT_EQ(posts(), 2u);
}

TEST(HealName, NumbersFromTheBaseBeforeTrailingDigits) {
    for (auto [name, base] : std::vector<std::pair<std::string, std::string>>{
             {"design-3", "design"},
             {"design", "design"},
             {"design-", "design"},
             {"-7", "-7"},
             {"a-b", "a-b"},
             {"x-1-2", "x-1"},
         })
        EXPECT_EQ(channels::base_of_numbered_name(name), base) << name;
}

TEST_F(ProjectChannel, ProjectTakesTheChannelsIdentityAndItsFolderFollows) {
    auto space_root = server.root() / "space-1";
    auto space = server.pool()
                     .query_one(
                         "insert into projects (workspace_id, name, slug, root_path) values ($1, "
                         "'S', 's', $2) returning id",
                         {workspace, space_root.string()})
                     .uuid("id");
    std::filesystem::create_directories(space_root / "alpha" / ".halvo");
    test::write_text(space_root / "alpha" / ".halvo" / "project.json",
                     R"({"project_uid":"uid-old","name":"Alpha"})");
    test::write_text(space_root / "alpha" / "notes.md", "hi");
    auto p = add_home_project("Alpha", "uid-old");
    auto blocked = add_home_project("Beta", "uid-b-old");
    add_home_project("Gamma", "uid-b", Uuid::v4());
    auto answer = [&](const Uuid& id, const std::string& uid) {
        return fakes::Answer::json(200, R"({"id":")" + id.hyphenated() + R"(","projectUid":")" +
                                            uid + R"(","spaceProjectId":")" + space.hyphenated() +
                                            R"(","seq":0,"unread":0})");
    };
    fake.on("POST", "/channels/project", answer(kChannel, "uid-a"));

    channels::project_channel_ensure(access, *state, p);
    auto row = server.pool().query_one(
        "select project_uid, folder_slug from home_projects where id = $1", {p});
    EXPECT_EQ(row.text("project_uid"), "uid-a");
    EXPECT_EQ(row.opt_text("folder_slug"), "alpha");
    EXPECT_TRUE(channels::anchor_matches(space_root / "alpha", "uid-a"));

    // Another project of the workspace already carries the identity: this one keeps its own.
    fake.on("POST", "/channels/project", answer(Uuid::v4(), "uid-b"));
    channels::project_channel_ensure(access, *state, blocked);
    EXPECT_EQ(server.pool()
                  .query_one("select project_uid from home_projects where id = $1", {blocked})
                  .text("project_uid"),
              "uid-b-old");
}

TEST_F(ProjectChannel, CloudFailuresWriteNothing) {
    auto p = add_home_project("Alpha", "uid-a");
    fake.on("POST", "/channels/project", fakes::Answer::text(500, "boom"));
    try {
        channels::ensure_project_channel_id(access, *state, p);
        ADD_FAILURE() << "no error";
    } catch (const Error& e) {
        EXPECT_EQ(e.display(), "cloud /channels/project returned 500: boom");
        // Read by status like any other cloud failure.
        ASSERT_TRUE(cloud::cloud_api_error(e));
        EXPECT_EQ(cloud::cloud_api_error(e)->status, 500);
    }
    EXPECT_EQ(bound(p), std::nullopt);
    EXPECT_EQ(server.pool().query_one("select count(*) as n from channel_cache").int64("n"), 0);

    // Rate limited twice, then answered: three sends in all.
    fake.script("POST", "/channels/project",
                fakes::FakeCloud::rate_limited(2, "0", fakes::Answer::json(200, channel_answer())));
    fake.clear_log();
    EXPECT_EQ(channels::ensure_project_channel_id(access, *state, p), kChannel);
    EXPECT_EQ(posts(), 3u);

    // Signed out: the session's error.
    session::session_store(std::nullopt)->clear();
    session::clear_session_cache();
    auto q = add_home_project("Beta", "uid-b");
    try {
        channels::ensure_project_channel_id(access, *state, q);
        ADD_FAILURE() << "no error";
    } catch (const Error& e) {
        EXPECT_EQ(e.display(),
                  "project Beta belongs to another org's workspace — not minting its "
                  "channel through the active session");
    }
}

TEST_F(ProjectChannel, CacheRowKeepsWhatANewerStateOrTheCloudsSilenceLeaves) {
    server.pool().execute(
        "insert into channel_cache (id, org_id, title, visibility, last_seq, last_read_seq, "
        "unread, archived_at) values ($1, 'org_1', 'Kept', 'private', 50, 40, 3, now())",
        {kChannel});
    records::CloudChannel ch;
    ch.id = kChannel;
    ch.seq = 45;
    ch.last_read_seq = 35;
    ch.unread = 7;
    ch.mentions = 1;
    channels::upsert_channel_cache(*access, server.pool(), ch);
    auto c = channels::cached_project_channel(server.pool(), kChannel);
    ASSERT_TRUE(c);
    EXPECT_EQ(c->title, "Kept");
    EXPECT_EQ(c->visibility, "private");
    EXPECT_EQ(c->last_seq, 50);
    EXPECT_EQ(c->last_read_seq, 40);
    EXPECT_EQ(c->unread, 3);  // a read mark behind the stored one does not bring the count back
    EXPECT_EQ(c->mentions, 1);
    EXPECT_EQ(c->archived_at, std::nullopt);  // not archived is an answer too

    ch.last_read_seq = 48;
    channels::upsert_channel_cache(*access, server.pool(), ch);
    EXPECT_EQ(channels::cached_project_channel(server.pool(), kChannel)->unread, 7);
    EXPECT_EQ(channels::cached_project_channel(server.pool(), Uuid::v4()), std::nullopt);
}
