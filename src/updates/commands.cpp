// The update command.
#include "updates/commands.hpp"

#include "core/error.hpp"
#include "dispatch/error_text.hpp"
#include "updates/update_check.hpp"

namespace halvo::updates::cmd {

std::string update_install_and_relaunch(dispatch::Call& c) {
    if (auto failure = run_update_check(c.app(), false)) throw Error(*failure);
    return dispatch::kJsonNull;
}

}  // namespace halvo::updates::cmd

namespace halvo::updates {

void register_commands(dispatch::Registry& registry) {
    registry.add("update_install_and_relaunch", &cmd::update_install_and_relaunch);
}

}  // namespace halvo::updates
