// The document-list, link-target, body-search, backlink, folder-appearance and graph commands of
// the front end.
#pragma once

namespace halvo::dispatch {
class Registry;
}

namespace halvo::graph {

void register_commands(dispatch::Registry& registry);

}  // namespace halvo::graph
