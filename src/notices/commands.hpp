// The notice commands: the list to show and the shown and closed receipts.
#pragma once

namespace halvo::dispatch {
class Registry;
}

namespace halvo::notices {

void register_commands(dispatch::Registry& registry);

}  // namespace halvo::notices
