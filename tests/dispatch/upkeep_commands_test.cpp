// The upkeep and preview commands through the dispatcher against a migrated local index.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "db/app_state.hpp"
#include "db/local_index.hpp"
#include "dispatch/context_helpers.hpp"
#include "invoke_helpers.hpp"
#include "maintenance/commands.hpp"
#include "schemes/commands.hpp"
#include "schemes/preview.hpp"
#include "support/test_support.hpp"

using namespace halvo;
using namespace halvo::dispatch::testing;

TEST(UpkeepCommands, StorageBreakdownMaintenanceAndPreviewTokenRefusals) {
    test::TempDir dir("halvo-upkeep");
    auto index = db::start_local_index(dir.path());
    auto state = std::make_shared<db::AppState>(db::AppState{index.pool});
    auto tokens = std::make_shared<schemes::PreviewTokens>();
    auto ctx = dispatch::testing::context_with(state);
    ctx->preview_tokens.set(tokens);
    auto app = make_app(
        dispatch::testing::handler_of(&schemes::register_commands, &maintenance::register_commands),
        {}, ctx);
    for (const char* name : {"storage_breakdown", "storage_run_maintenance"}) {
        auto answer = call(app, name, "{}");
        ASSERT_TRUE(answer.ok) << name << ": " << answer.body;
        auto v = nlohmann::json::parse(answer.body);
        EXPECT_GT(v["database_bytes"].get<std::int64_t>(), 0) << name;
        EXPECT_TRUE(v["categories"].is_array()) << name;
    }
    // An unknown project has no Space folder: the command answers with an error text, no token.
    auto unknown =
        call(app, "preview_token",
             R"({"projectId":"67e55044-10b1-426f-9247-bb680e5fe0c8","relPath":"r/i.html"})");
    EXPECT_FALSE(unknown.ok);
    EXPECT_FALSE(unknown.body.empty());
    auto bad = call(app, "preview_token", R"({"projectId":"nope"})");
    EXPECT_FALSE(bad.ok);
    EXPECT_NE(bad.body.find("projectId"), std::string::npos) << bad.body;
    db::stop_embedded_postgres(index.embedded, std::chrono::seconds(10));
}
