// Registration of the shell's own commands.
#include "shell_commands/commands.hpp"

namespace halvo::shell_commands {

void register_commands(dispatch::Registry& registry) {
    registry.add("greet", &cmd::greet);
    registry.add("ui_set_focus", &cmd::ui_set_focus);
    registry.add("set_ui_locale", &cmd::set_ui_locale);
    registry.add("webview_log", &cmd::webview_log);
    registry.add("circle_log_audio", &cmd::circle_log_audio);
    registry.add("session_expired", &cmd::session_expired);
    registry.add("voice_platform_support", &cmd::voice_platform_support);
    registry.add("system_git_available", &cmd::system_git_available);
    registry.add("system_node_available", &cmd::system_node_available);
    registry.add("presence_list", &cmd::presence_list);
    registry.add("circle_active", &cmd::circle_active);
    registry.add("meetings_notify_hold", &cmd::meetings_notify_hold);
    registry.add("install_dir_path", &cmd::install_dir_path);
    registry.add("install_dir_is_writable", &cmd::install_dir_is_writable);
    registry.add("update_nudge", &cmd::update_nudge);
    registry.add("security_posture_get", &cmd::security_posture_get);
    registry.add("security_posture_set", &cmd::security_posture_set);
    registry.add("circle_active_home_projects", &cmd::circle_active_home_projects);
    registry.add("onboarding_status", &cmd::onboarding_status);
}

}  // namespace halvo::shell_commands
