// The engine commands of the shell: the overview of both agent engines and the Claude Code sign-in
// terminal, answered from the engines module.
#include "core/record.hpp"
#include "dispatch/commands/shell_commands.hpp"
#include "dispatch/error_text.hpp"
#include "engines/install_status.hpp"
#include "engines/sign_in_terminal.hpp"

namespace halvo::dispatch::cmd {

std::string engines_overview(Call&) {
    return rec::write(engines::engine_install_statuses());
}

std::string engines_claude_sign_in_terminal(Call&) {
    engines::claude_sign_in_terminal();
    return kJsonNull;
}

}  // namespace halvo::dispatch::cmd
