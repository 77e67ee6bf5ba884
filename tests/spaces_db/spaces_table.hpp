// The spaces and sign-out commands in a table of their own, for calling them as a page would.
#pragma once

#include "dispatch/dispatcher.hpp"
#include "dispatch/table.hpp"
#include "spaces/commands.hpp"

namespace halvo::test {

inline shell::InvokeHandler spaces_invoke_handler() {
    using dispatch::Command;
    using dispatch::Mode;
    namespace c = spaces::cmd;
    static constexpr dispatch::CommandTable<9> table(std::array<Command, 9>{{
        {"list_organizations", Mode::async, &c::list_organizations},
        {"list_workspaces", Mode::async, &c::list_workspaces},
        {"create_workspace", Mode::async, &c::create_workspace},
        {"list_projects", Mode::async, &c::list_projects},
        {"create_project", Mode::async, &c::create_project},
        {"reveal_source", Mode::async, &c::reveal_source},
        {"upload_locate", Mode::async, &c::upload_locate},
        {"ensure_local_identity", Mode::async, &c::ensure_local_identity},
        {"person_is_sole_identity", Mode::async, &c::person_is_sole_identity},
    }});
    return dispatch::make_invoke_handler(table.view());
}

}  // namespace halvo::test
