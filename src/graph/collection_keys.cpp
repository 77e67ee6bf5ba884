// Collection node keys.
#include "graph/collection_keys.hpp"

namespace halvo::graph {

std::string collection_node_key(const CollectionMap& map, const std::string& doc_id) {
    auto it = map.find(doc_id);
    if (it == map.end()) return doc_id;
    return "collection:" + it->second.hyphenated();
}

std::string collection_node_key_across(const CollectionMaps& maps, const Uuid& project,
                                       const std::string& doc_id) {
    auto it = maps.find(project);
    if (it == maps.end()) return doc_id;
    return collection_node_key(it->second, doc_id);
}

}  // namespace halvo::graph
