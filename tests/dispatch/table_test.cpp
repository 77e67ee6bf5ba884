// The command table: exactly the listed names with their modes, exact matching, and which names
// this build routes to a real command.
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <set>
#include <sstream>

#include "dispatch/commands/routes.hpp"
#include "invoke_helpers.hpp"

using namespace halvo::dispatch;
using namespace halvo::dispatch::testing;

namespace {

std::map<std::string, Mode> listed_names() {
    std::ifstream in(HALVO_COMMAND_NAMES_FILE);
    std::map<std::string, Mode> out;
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#') continue;
        std::istringstream ls(line);
        std::string name, mode;
        ls >> name >> mode;
        EXPECT_TRUE(out.emplace(name, mode == "sync" ? Mode::sync : Mode::async).second) << name;
    }
    return out;
}

// The names this build answers with a real command; every other name is "not available".
const std::set<std::string> kRouted = {
    "artifact_confirm_result",
    "artifact_record_start",
    "circle_active",
    "circle_active_home_projects",
    "circle_log_audio",
    "circle_ws_token",
    "cloud_base_url",
    "cloud_degraded",
    "current_identity",
    "current_session",
    "engines_claude_sign_in_terminal",
    "engines_overview",
    "get_or_create_identity",
    "greet",
    "install_dir_is_writable",
    "install_dir_path",
    "login",
    "meetings_notify_hold",
    "onboarding_status",
    "presence_list",
    "preview_token",
    "project_channel_ensure",
    "project_import_external_file",
    "security_posture_get",
    "security_posture_set",
    "session_expired",
    "set_ui_locale",
    "storage_breakdown",
    "storage_run_maintenance",
    "switch_organization",
    "system_git_available",
    "system_node_available",
    "ui_set_focus",
    "update_install_and_relaunch",
    "update_nudge",
    "voice_platform_support",
    "webview_log",
};

}  // namespace

TEST(CommandTable, HoldsExactlyTheListedNamesWithTheirModes) {
    auto listed = listed_names();
    ASSERT_EQ(listed.size(), 598u);
    auto table = command_table();
    ASSERT_EQ(table.size, 598u);
    std::size_t sync = 0;
    for (const auto& c : table) {
        auto it = listed.find(std::string(c.name));
        ASSERT_NE(it, listed.end()) << c.name;
        EXPECT_EQ(c.mode, it->second) << c.name;
        sync += c.mode == Mode::sync;
    }
    EXPECT_EQ(sync, 40u);
    for (const auto& [name, mode] : listed) {
        const Command* c = table.find(name);
        ASSERT_NE(c, nullptr) << name;
        EXPECT_EQ(c->name, name);
    }
}

TEST(CommandTable, MatchesWholeNamesOnly) {
    auto table = command_table();
    // Every listed name with one byte added, removed or changed is not a command (unless that
    // spelling is itself listed).
    auto listed = listed_names();
    for (const auto& [name, mode] : listed) {
        for (std::string variant :
             {name + "_", name + " ", name.substr(0, name.size() - 1), " " + name,
              std::string(1, static_cast<char>(name[0] - 32)) + name.substr(1)}) {
            if (listed.count(variant)) continue;
            EXPECT_EQ(table.find(variant), nullptr) << variant;
        }
    }
    EXPECT_EQ(table.find("list_teams")->name, "list_teams");
    EXPECT_EQ(table.find("list_team_members")->name, "list_team_members");
    EXPECT_EQ(table.find("sync_now")->name, "sync_now");
    EXPECT_EQ(table.find("sync_status")->name, "sync_status");
    EXPECT_EQ(table.find(""), nullptr);
    EXPECT_EQ(table.find(std::string(36, 'a')), nullptr);
    EXPECT_EQ(table.find("login")->name, "login");
    EXPECT_EQ(table.find("agent_list_archived_cohalvo_threads")->name.size(), 35u);
    EXPECT_EQ(table.find(std::string("greet\0", 6)), nullptr);
}

TEST(CommandTable, RoutesTheBuiltCommandsAndSendsTheRestToNotAvailable) {
    std::set<std::string> routed_names;
    for (const auto& c : command_table())
        if (routed(c)) routed_names.insert(std::string(c.name));
    EXPECT_EQ(routed_names, kRouted);

    auto app = make_app(shell_invoke_handler());
    EXPECT_EQ(call(app, "calendar_list_events", "{}"),
              err("calendar_list_events: not available in this build"));
    EXPECT_EQ(call(app, "sync_now", "{}"), err("sync_now: not available in this build"));
}
