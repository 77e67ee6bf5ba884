// Node keys of the document graph: an edge end at a record document is drawn at its collection's
// node, keyed "collection:" and the collection id; any other document keeps its own id.
#pragma once

#include <map>
#include <string>
#include <unordered_map>

#include "core/ids.hpp"

namespace halvo::graph {

// Document id → collection id, for every record page of one project.
using CollectionMap = std::unordered_map<std::string, Uuid>;
// Project id → that project's collection map.
using CollectionMaps = std::map<Uuid, CollectionMap>;

std::string collection_node_key(const CollectionMap& map, const std::string& doc_id);
std::string collection_node_key_across(const CollectionMaps& maps, const Uuid& project,
                                       const std::string& doc_id);

}  // namespace halvo::graph
