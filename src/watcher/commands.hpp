// The watcher's commands: `list_files` (a Space's indexed files) and `ensure_wiki_context` (the
// workspace context bootstrap of an organisation's views).
#pragma once

#include <string>

#include "dispatch/registry.hpp"

namespace halvo::watcher {

void register_commands(dispatch::Registry& registry);

namespace cmd {
std::string list_files(dispatch::Call& call);
std::string ensure_wiki_context(dispatch::Call& call);
}  // namespace cmd

}  // namespace halvo::watcher
