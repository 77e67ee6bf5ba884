// The engine commands of the shell: the overview of both agent engines and the Claude Code sign-in
// terminal, answered from the engines module.
#include "engines/commands.hpp"

#include "core/record.hpp"
#include "dispatch/error_text.hpp"
#include "engines/install_status.hpp"
#include "engines/sign_in_terminal.hpp"

namespace halvo::engines::cmd {

using namespace halvo::dispatch;

std::string engines_overview(Call&) {
    return rec::write(engines::engine_install_statuses());
}

std::string engines_claude_sign_in_terminal(Call&) {
    engines::claude_sign_in_terminal();
    return kJsonNull;
}

}  // namespace halvo::engines::cmd

namespace halvo::engines {

void register_commands(dispatch::Registry& registry) {
    registry.add("engines_overview", &cmd::engines_overview);
    registry.add("engines_claude_sign_in_terminal", &cmd::engines_claude_sign_in_terminal);
}

}  // namespace halvo::engines
