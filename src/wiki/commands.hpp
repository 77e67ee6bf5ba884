// The wiki module's front-end commands: the document store's reads, writes, create, rename, types,
// type changes, appearance and archive flag.
#pragma once

#include "dispatch/registry.hpp"

namespace halvo::wiki {

void register_commands(dispatch::Registry& registry);
// The tree's folders and the user's organisation of the tree (folder_commands.cpp).
void register_folder_commands(dispatch::Registry& registry);
// The document tree's moves, folder creation, deletes, move precheck and reindex.
void register_tree_commands(dispatch::Registry& registry);

// The home-project folder command (home_folder_commands.cpp).
void register_home_folder_commands(dispatch::Registry& registry);

}  // namespace halvo::wiki
