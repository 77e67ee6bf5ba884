// The project channel commands as handlers of the command table.
#pragma once

#include <string>

#include "dispatch/call.hpp"

namespace halvo::channels::cmd {

std::string project_channel_ensure(dispatch::Call& c);

}  // namespace halvo::channels::cmd
