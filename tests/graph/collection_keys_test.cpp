// Collection node keys: records meet at their collection's node; everything else keeps its id.
#include "graph/collection_keys.hpp"

#include <gtest/gtest.h>

using namespace halvo;

TEST(CollectionKeys, RecordsMapToTheirCollection) {
    auto coll = *Uuid::parse("6F1C2A7E-4B1D-4C2A-9F00-0123456789AB");
    auto project = Uuid::v4(), other = Uuid::v4();
    graph::CollectionMap map{{"rec-1", coll}, {"rec-2", coll}};
    // Two records of one collection: an edge from the collection's node to itself.
    EXPECT_EQ(graph::collection_node_key(map, "rec-1"),
              "collection:6f1c2a7e-4b1d-4c2a-9f00-0123456789ab");
    EXPECT_EQ(graph::collection_node_key(map, "rec-2"), graph::collection_node_key(map, "rec-1"));
    EXPECT_EQ(graph::collection_node_key(map, "doc-9"), "doc-9");

    graph::CollectionMaps maps{{project, map}};
    EXPECT_EQ(graph::collection_node_key_across(maps, project, "rec-1"),
              "collection:6f1c2a7e-4b1d-4c2a-9f00-0123456789ab");
    EXPECT_EQ(graph::collection_node_key_across(maps, project, "doc-9"), "doc-9");
    EXPECT_EQ(graph::collection_node_key_across(maps, other, "rec-1"),
              "rec-1");  // no map for that project
}
