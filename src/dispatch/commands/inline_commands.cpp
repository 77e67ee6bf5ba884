// The shell's synchronous inline commands: short work on the event-loop thread, no database and no
// network.
#include <fmt/format.h>

#include "dispatch/args.hpp"
#include "dispatch/commands/shell_commands.hpp"
#include "dispatch/error_text.hpp"

namespace halvo::dispatch::cmd {

std::string greet(Call& c) {
    auto name = json_field<std::string>(c, "name");
    return json_string(fmt::format("Hello, {}! You've been greeted from Halvo!", name));
}

}  // namespace halvo::dispatch::cmd
