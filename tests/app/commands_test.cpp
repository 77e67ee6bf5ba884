// The application's command table: every module's register_commands runs once without a clash,
// and the table routes exactly the built commands; every other name answers "not available".
#include "app/commands.hpp"

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "dispatch/invoke_helpers.hpp"

using namespace halvo;
using namespace halvo::dispatch::testing;

namespace {

// The names this build answers with a real command; every other name is "not available".
const std::set<std::string> kRouted = {
    "artifact_confirm_result",
    "artifact_record_start",
    "billing_access",
    "calendar_enabled",
    "change_doc_type",
    "channel_home_project_folder",
    "circle_active",
    "circle_active_home_projects",
    "circle_log_audio",
    "circle_ws_token",
    "cloud_base_url",
    "cloud_degraded",
    "create_doc",
    "create_folder",
    "create_project",
    "create_workspace",
    "current_identity",
    "current_session",
    "delete_doc",
    "delete_folder",
    "doc_move_precheck",
    "drive_breakdown",
    "drive_deleted",
    "drive_free",
    "email_enabled",
    "engines_claude_sign_in_terminal",
    "engines_overview",
    "ensure_local_identity",
    "ensure_wiki_context",
    "favorites_hydrate",
    "file_info",
    "file_restore",
    "get_or_create_identity",
    "graph_all",
    "graph_project",
    "graph_space",
    "greet",
    "install_dir_is_writable",
    "install_dir_path",
    "knowledge_routine_set",
    "list_backlinks",
    "list_deleted_docs",
    "list_docs",
    "list_files",
    "list_folder_appearance",
    "list_linkables",
    "list_linkables_across",
    "list_organizations",
    "list_projects",
    "list_tree_order",
    "list_types",
    "list_workspaces",
    "login",
    "logout",
    "meetings_notify_hold",
    "move_doc",
    "move_file",
    "move_to_space",
    "notice_acked",
    "notice_shown",
    "notices_pending",
    "onboarding_status",
    "org_move_off_deleted",
    "person_is_sole_identity",
    "presence_list",
    "preview_token",
    "project_channel_ensure",
    "project_import_external_file",
    "project_root",
    "read_doc",
    "read_doc_raw",
    "reindex_wiki",
    "rename_doc",
    "rename_folder",
    "rescan_workspace_files",
    "reveal_source",
    "save_doc_as_type",
    "search_doc_bodies",
    "security_posture_get",
    "security_posture_set",
    "session_expired",
    "set_archived",
    "set_bookmark",
    "set_doc_appearance",
    "set_favorites_order",
    "set_folder_appearance",
    "set_folder_archived",
    "set_full_width",
    "set_item_archived",
    "set_tree_order",
    "set_ui_locale",
    "storage_breakdown",
    "storage_run_maintenance",
    "switch_organization",
    "system_git_available",
    "system_node_available",
    "ui_set_focus",
    "update_install_and_relaunch",
    "update_nudge",
    "upload_locate",
    "vault_root",
    "voice_platform_support",
    "webview_log",
    "wiki_prefs_load",
    "wiki_prefs_push_favorites",
    "wiki_prefs_push_recent",
    "wiki_prefs_rekey_expanded",
    "wiki_prefs_set_expanded",
    "wiki_prefs_set_space_expanded",
    "wiki_prefs_set_view",
    "workspace_deleted_status",
    "write_asset",
    "write_doc",
    "write_doc_raw",
    "write_type",
};

}  // namespace

TEST(AppCommands, RoutesTheBuiltCommandsAndSendsTheRestToNotAvailable) {
    // Building the table runs every module's registration: a name registered twice, or a name
    // missing from the table, throws here.
    auto table = app::command_table();
    std::set<std::string> routed_names;
    for (const auto& c : table)
        if (dispatch::routed(c)) routed_names.insert(std::string(c.name));
    EXPECT_EQ(routed_names, kRouted);

    auto app = make_app(dispatch::make_invoke_handler(table));
    EXPECT_EQ(call(app, "calendar_list_events", "{}"),
              err("calendar_list_events: not available in this build"));
    EXPECT_EQ(call(app, "sync_now", "{}"), err("sync_now: not available in this build"));
}

TEST(AppCommands, RegisteringTheModulesTwiceFails) {
    dispatch::Registry registry;
    app::register_all_commands(registry);
    EXPECT_THROW(app::register_all_commands(registry), Error);
}
