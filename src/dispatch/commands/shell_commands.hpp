// The shell's own commands, as handlers of the command table.
#pragma once

#include <string>

#include "dispatch/call.hpp"

namespace halvo::dispatch::cmd {

// Synchronous inline commands.
std::string greet(Call& c);
std::string ui_set_focus(Call& c);
std::string set_ui_locale(Call& c);
std::string webview_log(Call& c);
std::string circle_log_audio(Call& c);
std::string session_expired(Call& c);
std::string voice_platform_support(Call& c);
std::string system_git_available(Call& c);
std::string system_node_available(Call& c);
std::string presence_list(Call& c);
std::string circle_active(Call& c);
std::string meetings_notify_hold(Call& c);
std::string install_dir_path(Call& c);
std::string install_dir_is_writable(Call& c);
std::string update_nudge(Call& c);

// Cloud client.
std::string cloud_base_url(Call& c);
std::string cloud_degraded(Call& c);

// Session.
std::string current_session(Call& c);
std::string circle_ws_token(Call& c);

// Security posture and live circles.
std::string security_posture_get(Call& c);
// Upkeep of the local index and the preview token.
std::string preview_token(Call& c);
std::string storage_breakdown(Call& c);
std::string storage_run_maintenance(Call& c);
std::string security_posture_set(Call& c);
std::string circle_active_home_projects(Call& c);

// Import of an outside file into a home project.
std::string project_import_external_file(Call& c);

// Onboarding.
std::string onboarding_status(Call& c);

// Engines.
std::string engines_overview(Call& c);
std::string engines_claude_sign_in_terminal(Call& c);

// HTML app bridge registries.
std::string artifact_record_start(Call& c);
std::string artifact_confirm_result(Call& c);

}  // namespace halvo::dispatch::cmd
