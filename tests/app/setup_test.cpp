// The setup step against a real local index: state registered, roster started in order, and the
// external-database variant without a server to supervise.
#include "app/setup.hpp"

#include <gtest/gtest.h>

#include "agent/manager.hpp"
#include "app/roster.hpp"
#include "context/app_context.hpp"
#include "db/app_state.hpp"
#include "focus/focus.hpp"
#include "schemes/preview.hpp"
#include "shell/backend.hpp"
#include "sources/registry.hpp"
#include "support/test_support.hpp"
#include "watcher/registry.hpp"

using namespace halvo;

namespace {

shell::AppHandle build_with(db::LocalIndex index) {
    shell::Builder b;
    b.window({.label = "main"}).setup([index](const shell::AppHandle& app) {
        app::setup(app, index);
    });
    b.context(std::make_shared<context::AppContext>());
    return b.build(shell::make_headless_backend());
}

std::size_t position(const std::vector<std::string>& v, const std::string& name) {
    return static_cast<std::size_t>(std::find(v.begin(), v.end(), name) - v.begin());
}

}  // namespace

TEST(Setup, RegistersStateAndStartsTheRosterInOrderWithAndWithoutOwnServer) {
    test::TempDir dir("halvo-setup");
    test::ScopedEnv env{{"KADDIS_SMOKE_BOOT", std::nullopt}};
    auto index = db::start_local_index(dir.path());
    {
        auto app = build_with(index);
        // The application context holds every service the setup step provides.
        auto* ctx = context::of(app);
        ASSERT_NE(ctx, nullptr);
        EXPECT_EQ(ctx->server.get(), index.embedded);
        for (bool present :
             {ctx->background.get() != nullptr, ctx->index.get() != nullptr,
              ctx->agents.get() != nullptr, ctx->preview_tokens.get() != nullptr,
              ctx->focus.get() != nullptr, ctx->watchers.get() != nullptr,
              ctx->watcher_services.get() != nullptr, ctx->source_watchers.get() != nullptr})
            EXPECT_TRUE(present);
        EXPECT_NE(ctx->scheme_services.get(), nullptr);
        EXPECT_NE(ctx->deep_links.get(), nullptr);
        auto tasks = app::started_tasks();
        EXPECT_EQ(tasks.front(), "db_supervisor_task");
        EXPECT_LT(position(tasks, "maintenance_task"), position(tasks, "boot_identity_sync"));
        EXPECT_LT(position(tasks, "health_ship_task"), position(tasks, "hibernation_sweep"));
        EXPECT_EQ(tasks.back(), "managed_engines_at_start");
        EXPECT_EQ(std::count(tasks.begin(), tasks.end(), "db_supervisor_task"), 1);
    }
    {
        // An external database: nothing to supervise and no server state.
        db::LocalIndex external{index.pool, index.bg_pool, nullptr};
        auto before = app::started_tasks().size();
        auto app = build_with(external);
        EXPECT_EQ(context::of(app)->server.get(), nullptr);
        auto tasks = app::started_tasks();
        std::vector<std::string> second(tasks.begin() + static_cast<long>(before), tasks.end());
        EXPECT_EQ(std::count(second.begin(), second.end(), "db_supervisor_task"), 0);
        EXPECT_EQ(second.front(), "min_version_gate_task");
    }
    db::stop_embedded_postgres(index.embedded, std::chrono::seconds(10));
}
