// The shell's own commands: short inline answers about the windows, locale, machine and live state,
// the security posture and the onboarding status.
#pragma once

#include <string>

#include "dispatch/call.hpp"
#include "dispatch/registry.hpp"

namespace halvo::shell_commands::cmd {

std::string greet(dispatch::Call& c);
std::string ui_set_focus(dispatch::Call& c);
std::string set_ui_locale(dispatch::Call& c);
std::string webview_log(dispatch::Call& c);
std::string circle_log_audio(dispatch::Call& c);
std::string session_expired(dispatch::Call& c);
std::string voice_platform_support(dispatch::Call& c);
std::string system_git_available(dispatch::Call& c);
std::string system_node_available(dispatch::Call& c);
std::string presence_list(dispatch::Call& c);
std::string circle_active(dispatch::Call& c);
std::string meetings_notify_hold(dispatch::Call& c);
std::string install_dir_path(dispatch::Call& c);
std::string install_dir_is_writable(dispatch::Call& c);
std::string update_nudge(dispatch::Call& c);
std::string security_posture_get(dispatch::Call& c);
std::string security_posture_set(dispatch::Call& c);
std::string circle_active_home_projects(dispatch::Call& c);
std::string onboarding_status(dispatch::Call& c);

}  // namespace halvo::shell_commands::cmd

namespace halvo::shell_commands {

// Adds this module's commands to the registry.
void register_commands(dispatch::Registry& registry);

}  // namespace halvo::shell_commands
