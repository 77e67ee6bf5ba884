// The maintenance pass against the real server: channel-mirror retention by text cutoff, inline
// images moved into files of the right Space (or left alone), logs, and the task's schedule.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <thread>

#include "core/text.hpp"
#include "support/local_index_fixture.hpp"
#include "support/target_log_capture.hpp"
#include "maintenance/maintenance.hpp"

using namespace halvo;
using namespace std::chrono_literals;
using nlohmann::json;

namespace {

// Writes into "<root>/<space>/uploads/<name>"; a name listed in `refuse` fails.
class FolderUploadStore : public maintenance::UploadStore {
  public:
    explicit FolderUploadStore(std::filesystem::path root) : root_(std::move(root)) {}
    std::string save_upload(const db::Pool&, const Uuid& home, const std::string& name,
                            const std::string& bytes) override {
        return write("home-" + home.str(), name, bytes);
    }
    std::string save_upload_in_space(const db::Pool&, const Uuid& space, const std::string& name,
                                     const std::string& bytes) override {
        return write("space-" + space.str(), name, bytes);
    }
    std::optional<Uuid> find_personal_space(const db::Pool&, const Uuid& ws) override {
        if (auto it = personal.find(ws); it != personal.end()) return it->second;
        return std::nullopt;
    }
    Uuid personal_space_storage(const db::Pool&, const Uuid& ws) override {
        created.push_back(ws);
        return personal[ws] = Uuid::v4();
    }

    std::map<Uuid, Uuid> personal;
    std::vector<Uuid> created;
    std::set<std::string> refuse;

  private:
    std::string write(const std::string& folder, const std::string& name,
                      const std::string& bytes) {
        if (refuse.count(name)) throw Error("uploads: disk full");
        auto dir = root_ / folder / "uploads";
        std::filesystem::create_directories(dir);
        test::write_text(dir / name, bytes);
        return (dir / name).string();
    }
    std::filesystem::path root_;
};

std::string data_url(const std::string& type, const std::string& bytes) {
    return "data:image/" + type + ";base64," + text::base64_encode(bytes);
}

class Maintenance : public test::LocalIndexFixture {
  protected:
    std::string thread(std::optional<Uuid> home, std::optional<Uuid> workspace) {
        auto id = "thr-" + Uuid::v4().simple();
        std::string scope = workspace && !home ? "cohalvo" : "project";
        std::optional<Uuid> project;
        if (scope == "project") project = Uuid::v4();
        pool().execute(
            "insert into agent_threads (id, project_id, scope, workspace_id, home_project_id) "
            "values ($1, $2, $3, $4, "
            "$5)",
            {id, project, scope, workspace, home});
        return id;
    }
    std::int64_t event(const std::string& thread, const json& payload,
                       const std::string& kind = "userMessage") {
        return pool()
            .query_one(
                "insert into agent_events (thread_id, kind, payload) values ($1, $2, $3) returning "
                "id",
                {thread, kind, db::Json{payload.dump()}})
            .int64("id");
    }
    json payload(std::int64_t id) {
        return json::parse(pool()
                               .query_one("select payload from agent_events where id = $1", {id})
                               .json("payload"));
    }
    void cached_message(const std::string& created_at) {
        pool().execute(
            "insert into channel_messages_cache (id, channel_id, author_id, client_msg_id, "
            "created_at) "
            "values ($1, $2, 'u', $3, $4)",
            {Uuid::v4(), channel_, Uuid::v4(), created_at});
    }
    std::int64_t cached_count() {
        return pool().query_one("select count(*) as n from channel_messages_cache").int64("n");
    }
    void SetUp() override {
        LocalIndexFixture::SetUp();
        pool().execute("insert into channel_cache (id, org_id) values ($1, 'org')", {channel_});
    }

    test::TempDir files{"halvo-maint-files"};
    FolderUploadStore store{files.path()};
    Uuid channel_ = Uuid::v4();
    // 90 days after 2025-03-01T08:15:42.
    ManualClock clock{Clock::SysTime(std::chrono::seconds(1'748'592'942)) + 500ms};
};

TEST_F(Maintenance, RetentionComparesCutoffText) {
    EXPECT_EQ(maintenance::retention_cutoff(clock.now()), "2025-03-01T08:15:42");
    cached_message("2025-03-01T08:15:42.123Z");
    cached_message("2025-03-01T08:15:41.999+00:00");
    cached_message("2024-12-31T23:59:59Z");
    cached_message("2025-05-01T00:00:00Z");
    test::TargetLogCapture logs("halvo_lib::maintenance");
    auto r = maintenance::maintenance_pass(pool(), &store, clock);
    EXPECT_EQ(r.deleted_cache_rows, 2u);
    EXPECT_EQ(r.rewritten_events, 0u);
    EXPECT_EQ(cached_count(), 2);
    EXPECT_TRUE(logs.has("info|maintenance: pruned 2 channel cache rows older than 90d"));
    EXPECT_FALSE(logs.has_prefix("info|maintenance: moved"));

    clock.advance(1s);
    EXPECT_EQ(maintenance::retention_cutoff(clock.now()), "2025-03-01T08:15:43");
    EXPECT_EQ(maintenance::maintenance_pass(pool(), &store, clock).deleted_cache_rows, 1u);
    // Nothing old left: nothing deleted, no pruned line.
    test::TargetLogCapture quiet("halvo_lib::maintenance");
    EXPECT_EQ(maintenance::maintenance_pass(pool(), &store, clock).deleted_cache_rows, 0u);
    EXPECT_TRUE(quiet.lines().empty());
}

TEST_F(Maintenance, InlineImagesMoveToFiles) {
    auto home = Uuid::v4(), ws = Uuid::v4(), ws2 = Uuid::v4(), existing = Uuid::v4();
    store.personal[ws2] = existing;
    auto t_home = thread(home, std::nullopt);
    auto t_both = thread(home, ws);
    auto t_ws = thread(std::nullopt, ws);
    auto t_ws2 = thread(std::nullopt, ws2);
    auto t_none = thread(std::nullopt, std::nullopt);

    auto e1 = event(t_home, {{"text", "hi"},
                             {"images", {data_url("jpeg", "JPEGBYTES"), data_url("webp", "WEBP")}},
                             {"imagePaths", {"/old/first.png"}}});
    auto e2 = event(
        t_home, {{"images", {data_url("png", "A"), data_url("png", "B"), data_url("png", "C")}}});
    auto e3 = event(t_both, {{"images",
                              {"no comma here", "data:image/gif;base64,!!notbase64",
                               "data:,QQ==", data_url("gif", "GIF")}}});
    auto e4 = event(t_ws, {{"images", {data_url("png", "WS")}}});
    auto e5 = event(t_ws2, {{"images", {data_url("png", "WS2")}}});
    auto e6 = event(t_none, {{"images", {"skip", data_url("png", "X"), data_url("png", "Y")}}});
    auto e7 = event(t_home, {{"images", {data_url("png", "Z")}}}, "agentMessage");
    auto e8 = event(t_home, {{"images", json::array()}});
    store.refuse.insert("image-" + std::to_string(e2) + "-2.png");

    test::TargetLogCapture logs("halvo_lib::maintenance");
    auto r = maintenance::maintenance_pass(pool(), &store, clock);
    EXPECT_EQ(r.rewritten_events, 4u);  // e1, e3, e4, e5

    auto home_dir = files.path() / ("home-" + home.str()) / "uploads";
    auto p1 = payload(e1);
    EXPECT_EQ(p1["images"], json::array());
    EXPECT_EQ(p1["text"], "hi");
    EXPECT_EQ(
        p1["imagePaths"],
        json({"/old/first.png", (home_dir / ("image-" + std::to_string(e1) + "-1.jpg")).string(),
              (home_dir / ("image-" + std::to_string(e1) + "-2.webp")).string()}));
    EXPECT_EQ(test::read_text(home_dir / ("image-" + std::to_string(e1) + "-1.jpg")), "JPEGBYTES");

    // The second of three could not be saved: unchanged, the first file stays, the third untried.
    EXPECT_EQ(payload(e2)["images"].size(), 3u);
    EXPECT_TRUE(std::filesystem::exists(home_dir / ("image-" + std::to_string(e2) + "-1.png")));
    EXPECT_FALSE(std::filesystem::exists(home_dir / ("image-" + std::to_string(e2) + "-3.png")));
    EXPECT_TRUE(logs.has("warning|maintenance: event " + std::to_string(e2) +
                         " image 1 not migrated: uploads: disk full"));

    // Skipped texts vanish; the home project wins over the workspace; "data:,QQ" has a png name.
    auto p3 = payload(e3);
    EXPECT_EQ(p3["images"], json::array());
    EXPECT_EQ(p3["imagePaths"],
              json({(home_dir / ("image-" + std::to_string(e3) + "-3.png")).string(),
                    (home_dir / ("image-" + std::to_string(e3) + "-4.gif")).string()}));

    // Workspace only: the Personal Space, created when missing.
    EXPECT_EQ(store.created, std::vector<Uuid>{ws});
    EXPECT_EQ(payload(e4)["imagePaths"][0], (files.path() / ("space-" + store.personal[ws].str()) /
                                             "uploads" / ("image-" + std::to_string(e4) + "-1.png"))
                                                .string());
    EXPECT_EQ(payload(e5)["imagePaths"][0], (files.path() / ("space-" + existing.str()) /
                                             "uploads" / ("image-" + std::to_string(e5) + "-1.png"))
                                                .string());

    // Neither project nor workspace: the first decodable image fails, nothing changes.
    EXPECT_EQ(payload(e6)["images"].size(), 3u);
    EXPECT_TRUE(logs.has("warning|maintenance: event " + std::to_string(e6) +
                         " image 1 not migrated: thread belongs to no project or workspace"));
    EXPECT_EQ(payload(e7)["images"].size(), 1u);
    EXPECT_EQ(payload(e8)["images"], json::array());

    EXPECT_TRUE(
        logs.has("info|maintenance: 6 transcript event(s) still carry inline images — migrating "
                 "them to files"));
    EXPECT_TRUE(logs.has("info|maintenance: moved the images of 4 transcript event(s) to files"));

    // The next pass finds the two that failed again and rewrites nothing.
    test::TargetLogCapture again("halvo_lib::maintenance");
    EXPECT_EQ(maintenance::maintenance_pass(pool(), &store, clock).rewritten_events, 0u);
    EXPECT_TRUE(
        again.has("info|maintenance: 2 transcript event(s) still carry inline images — migrating "
                  "them to files"));
    EXPECT_FALSE(again.has_prefix("info|maintenance: moved"));
}

TEST_F(Maintenance, ImageExtensions) {
    EXPECT_EQ(maintenance::image_extension("data:image/jpeg;base64"), "jpg");
    EXPECT_EQ(maintenance::image_extension("data:image/jpg;base64"), "jpg");
    EXPECT_EQ(maintenance::image_extension("data:image/gif;base64"), "gif");
    EXPECT_EQ(maintenance::image_extension("data:image/webp;base64"), "webp");
    EXPECT_EQ(maintenance::image_extension("data:image/JPEG;base64"), "png");
    EXPECT_EQ(maintenance::image_extension(""), "png");
}

TEST_F(Maintenance, RetentionFailureEndsThePassAndTheTaskKeepsItsSchedule) {
    CancellationToken token;
    std::thread task([&] { maintenance::maintenance_task(pool(), nullptr, clock, token); });
    auto wait_until = [](auto pred) {
        for (int i = 0; i < 500 && !pred(); ++i) std::this_thread::sleep_for(10ms);
        return pred();
    };
    ASSERT_TRUE(clock.wait_for_sleepers(1));
    cached_message("2020-01-01T00:00:00Z");
    clock.advance(299s);
    std::this_thread::sleep_for(50ms);
    EXPECT_EQ(cached_count(), 1);
    clock.advance(1s);  // 300 s: the first pass
    EXPECT_TRUE(wait_until([&] { return cached_count() == 0; }));
    ASSERT_TRUE(clock.wait_for_sleepers(1));

    // A failing pass logs and keeps the daily wait.
    pool().execute("alter table channel_messages_cache rename to channel_messages_cache_moved");
    test::TargetLogCapture logs("halvo_lib::maintenance");
    clock.advance(86'400s);
    EXPECT_TRUE(wait_until([&] { return logs.has_prefix("warning|maintenance pass failed: "); }));
    ASSERT_TRUE(clock.wait_for_sleepers(1));
    pool().execute("alter table channel_messages_cache_moved rename to channel_messages_cache");
    cached_message("2020-01-01T00:00:00Z");
    clock.advance(86'399s);
    std::this_thread::sleep_for(50ms);
    EXPECT_EQ(cached_count(), 1);
    clock.advance(1s);
    EXPECT_TRUE(wait_until([&] { return cached_count() == 0; }));
    token.cancel();
    task.join();
}

}  // namespace
