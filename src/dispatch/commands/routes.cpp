// Registration of the commands still kept in dispatch/commands.
#include "dispatch/commands/routes.hpp"

#include "dispatch/commands/shell_commands.hpp"

namespace halvo::dispatch::cmd {

void register_commands(Registry& registry) {
    registry.add("preview_token", &preview_token);
    registry.add("storage_breakdown", &storage_breakdown);
    registry.add("storage_run_maintenance", &storage_run_maintenance);
    registry.add("circle_active", &circle_active);
    registry.add("circle_active_home_projects", &circle_active_home_projects);
    registry.add("circle_log_audio", &circle_log_audio);
    registry.add("circle_ws_token", &circle_ws_token);
    registry.add("cloud_degraded", &cloud_degraded);
    registry.add("current_session", &current_session);
    registry.add("engines_claude_sign_in_terminal", &engines_claude_sign_in_terminal);
    registry.add("engines_overview", &engines_overview);
    registry.add("greet", &greet);
    registry.add("install_dir_is_writable", &install_dir_is_writable);
    registry.add("install_dir_path", &install_dir_path);
    registry.add("meetings_notify_hold", &meetings_notify_hold);
    registry.add("onboarding_status", &onboarding_status);
    registry.add("presence_list", &presence_list);
    registry.add("project_import_external_file", &project_import_external_file);
    registry.add("security_posture_get", &security_posture_get);
    registry.add("security_posture_set", &security_posture_set);
    registry.add("session_expired", &session_expired);
    registry.add("set_ui_locale", &set_ui_locale);
    registry.add("system_git_available", &system_git_available);
    registry.add("system_node_available", &system_node_available);
    registry.add("ui_set_focus", &ui_set_focus);
    registry.add("update_nudge", &update_nudge);
    registry.add("voice_platform_support", &voice_platform_support);
    registry.add("webview_log", &webview_log);
    registry.add("cloud_base_url", &cloud_base_url);
    registry.add("artifact_confirm_result", &artifact_confirm_result);
    registry.add("artifact_record_start", &artifact_record_start);
}

}  // namespace halvo::dispatch::cmd
