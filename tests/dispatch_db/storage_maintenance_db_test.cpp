// The storage maintenance command moves inline transcript images into files of the Personal Space
// through the document store's uploads.
#include <nlohmann/json.hpp>

#include <filesystem>

#include "core/text.hpp"
#include "identity/identity.hpp"
#include "index_fixture.hpp"
#include "maintenance/commands.hpp"

using namespace halvo;
using namespace halvo::dispatch::testing;
using json = nlohmann::json;
using test::IndexFixture;

TEST_F(IndexFixture, StorageMaintenanceSavesInlineImagesIntoThePersonalSpace) {
    sign_in("org_1");
    identity::get_or_create_identity(server.pool(), "Ana", "ana@example.com");
    auto root = server.root() / "workspace";
    std::filesystem::create_directories(root);
    auto ws = add_workspace("org_1", root.string());
    auto thread = "thr-" + Uuid::v4().simple();
    server.pool().execute(
        "insert into agent_threads (id, scope, workspace_id) values ($1, 'cohalvo', $2)",
        {thread, ws});
    auto png = "data:image/png;base64," + text::base64_encode("PNGBYTES", false, true);
    auto event = server.pool()
                     .query_one(
                         "insert into agent_events (thread_id, kind, payload) values ($1, "
                         "'userMessage', $2) returning id",
                         {thread, db::Json{json({{"images", {png}}}).dump()}})
                     .int64("id");

    auto app = app_with_state(dispatch::testing::handler_of(&maintenance::register_commands));
    auto answer = call(app, "storage_run_maintenance", "{}");
    ASSERT_TRUE(answer.ok) << answer.body;

    auto payload =
        json::parse(server.pool()
                        .query_one("select payload from agent_events where id = $1", {event})
                        .json("payload"));
    EXPECT_EQ(payload["images"], json::array());
    ASSERT_EQ(payload["imagePaths"].size(), 1u);
    std::filesystem::path saved = payload["imagePaths"][0].get<std::string>();
    EXPECT_EQ(test::read_text(saved), "PNGBYTES");
    EXPECT_EQ(saved.parent_path().filename(), "uploads");
    EXPECT_EQ(saved.parent_path().parent_path().parent_path(), root);
    // The file is in the index of the Space it was written to.
    auto space = server.pool().query_one(
        "select p.id from projects p where p.workspace_id = $1 and p.slug = 'personal'", {ws});
    EXPECT_EQ(
        server.pool()
            .query_one("select count(*) as n from files where project_id = $1", {space.uuid("id")})
            .int64("n"),
        1);
}
