// The project agent activation and its command step, against a migrated local index and the
// loopback fake cloud.
#include <mutex>

#include <nlohmann/json.hpp>

#include "channels/project_steps.hpp"
#include "channels_fixture.hpp"
#include "project_agents/project_agent.hpp"
#include "support/log_capture.hpp"

using namespace halvo;
using namespace halvo::dispatch::testing;
using namespace halvo::channels;

namespace {

class ProjectAgent : public test::ChannelsFixture {
  protected:
    void SetUp() override {
        ChannelsFixture::SetUp();
        app = app_with_state();
        app.listen([this](const std::string& label, const std::string& ev, const std::string& p) {
            std::lock_guard lk(mu);
            events.push_back(label + "|" + ev + "|" + p);
        });
    }
    // A home project whose channel is anchored to the Space: its storage resolves here, without
    // the cloud.
    Uuid add_stored_project(const std::string& name, const std::string& uid) {
        const auto channel = Uuid::v4();
        server.pool().execute(
            "insert into channel_cache (id, org_id, space_project_id) values ($1, 'org_1', $2)",
            {channel, space.hyphenated()});
        return add_home_project(name, uid, channel);
    }
    std::vector<std::string> seen() {
        std::lock_guard lk(mu);
        return events;
    }
    db::Row row(const Uuid& p) {
        return server.pool().query_one(
            "select name, activated, setup_thread_id, space_project_id, default_mode, "
            "updated_at::text as at from project_agent_cache where home_project_id = $1",
            {p});
    }

    Uuid space;
    shell::AppHandle app;
    std::mutex mu;
    std::vector<std::string> events;
};

}  // namespace

TEST_F(ProjectAgent, FailedActivationLogsOnceAndStillTellsTheWindows) {
    space = add_space("alpha", "project");
    auto p = add_stored_project("Alpha", "uid-a");
    env.set("CLOUD_URL", "http://127.0.0.1:" + std::to_string(fakes::FakeCloud::refused_port()));
    test::LogCapture logs;

    channels::activate_project_agent_and_notify(app, *state, p);

    auto lines = logs.lines();
    ASSERT_EQ(lines.size(), 1u) << logs.joined();
    EXPECT_EQ(
        lines[0].rfind(
            "halvo_lib project agent activate for " + p.hyphenated() + " failed, will heal: ", 0),
        0u)
        << lines[0];
    EXPECT_EQ(seen(), std::vector<std::string>{"|project-agent://changed|null"});
    // Activated here all the same; the cloud is told by a later call.
    EXPECT_TRUE(row(p).boolean("activated"));
}

TEST_F(ProjectAgent, RegisteredProjectIsActivatedInTheCloudAndMirrored) {
    space = add_space("alpha", "project");
    auto p = add_stored_project("Alpha", "a b/c");
    server.pool().execute(
        "insert into project_agent_cache (home_project_id, setup_thread_id) values ($1, 'thr-1')",
        {p});
    const auto route = "/project-agents/" + space.hyphenated() + "/activate?projectUid=a%20b%2Fc";
    // The cloud has not recorded the activation yet: the local one stays.
    fake.on("POST", route,
            fakes::Answer::json(200, R"({"name":"Ada","hasAvatar":true,"defaultMode":"plan",)"
                                     R"("activated":false,"extra":1})"));

    auto cfg =
        project_agents::activate_project_agent(*access, *state, spaces::StorageServices{}, p, true);
    ASSERT_EQ(fake.count("POST", route), 1u);
    EXPECT_EQ(fake.requests().front().body, R"({"announce":true})");
    EXPECT_EQ(rec::write(cfg), R"({"homeProjectId":")" + p.hyphenated() +
                                   R"(","name":"Ada","hasAvatar":true,"defaultDriver":null,)"
                                   R"("defaultModel":null,"defaultMode":"plan",)"
                                   R"("defaultEffort":null,"activated":true})");
    auto r = row(p);
    EXPECT_TRUE(r.is_null("setup_thread_id"));
    EXPECT_EQ(r.text("space_project_id"), space.hyphenated());
}

TEST_F(ProjectAgent, LocalOnlyProjectIsActivatedWithoutTheCloud) {
    space = add_space("alpha", std::nullopt);
    auto fresh = add_stored_project("Fresh", "uid-f");
    auto done = add_stored_project("Done", "uid-d");
    server.pool().execute(
        "insert into project_agent_cache (home_project_id, name, activated, setup_thread_id, "
        "updated_at) values ($1, 'Dee', true, 'thr-9', '2020-01-02T03:04:05Z')",
        {done});
    auto before = row(done).text("at");

    // A project without a row gets one with its name and the organisation's defaults.
    auto cfg = project_agents::activate_project_agent(*access, *state, spaces::StorageServices{},
                                                      fresh, false);
    EXPECT_TRUE(cfg.activated);
    EXPECT_EQ(cfg.default_mode, "autoAccept");
    EXPECT_EQ(cfg.name, "");
    EXPECT_TRUE(row(fresh).boolean("activated"));

    // An activated row is left as it is.
    channels::activate_project_agent_and_notify(app, *state, done);
    auto r = row(done);
    EXPECT_TRUE(r.boolean("activated"));
    EXPECT_EQ(r.text("setup_thread_id"), "thr-9");
    EXPECT_EQ(r.text("at"), before);
    EXPECT_EQ(r.text("name"), "Dee");
    EXPECT_TRUE(fake.requests().empty());
    EXPECT_EQ(seen(), std::vector<std::string>{"|project-agent://changed|null"});
}

TEST(CloudProjectAgentRecord, ReadsWhatTheCloudMaySendAndRefusesWhatItMustNot) {
    struct Case {
        const char* json;
        bool ok;
        bool activated;
    };
    for (auto c : {
             Case{R"({"name":"A","hasAvatar":false})", true, false},
             Case{R"({"name":"A","hasAvatar":true,"activated":true,"at":"2026-01-01"})", true,
                  true},
             Case{R"({"name":"A","hasAvatar":false,"defaultMode":null})", true, false},
             Case{R"({"name":"A","hasAvatar":false,"activated":null})", false, false},
             Case{R"({"name":"A","activated":true})", false, false},
         }) {
        SCOPED_TRACE(c.json);
        try {
            auto a = rec::read<records::CloudProjectAgent>(c.json);
            EXPECT_TRUE(c.ok);
            EXPECT_EQ(a.activated, c.activated);
            EXPECT_EQ(a.default_mode, std::nullopt);
        } catch (const Error&) {
            EXPECT_FALSE(c.ok);
        }
    }
}
