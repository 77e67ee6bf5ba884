// The wiki preferences commands: the cloud record's load and its five writes, and the favourites'
// hydration and push.
#pragma once

#include "dispatch/registry.hpp"

namespace halvo::wiki_prefs {

void register_commands(dispatch::Registry& registry);

}  // namespace halvo::wiki_prefs
