// The graph of several Spaces at once (their document graphs joined by the links between them)
// and the summary graph of one Space (its top-level folders and its knowledge entities).
#pragma once

#include <string>
#include <vector>

#include "core/ids.hpp"
#include "db/pool.hpp"
#include "records/vault.hpp"

namespace halvo::graph {

// The document graphs of the listed Spaces, with `cross` edges between them; 2000 nodes per Space.
records::DocGraph graph_all(const db::Pool& pool, const std::vector<Uuid>& project_ids);

struct HomeFolder {
    std::string folder, name, project_uid;
};
struct SpaceLinkRow {
    std::string src_doc_id, dst_doc_id;
};
records::SpaceGraph build_space_graph(const std::vector<records::KnowledgePageRow>& pages,
                                      const std::vector<SpaceLinkRow>& links,
                                      const std::vector<HomeFolder>& homes,
                                      const std::vector<std::string>& collection_paths,
                                      const std::string& space_name);
records::SpaceGraph graph_space(const db::Pool& pool, const Uuid& project_id);

}  // namespace halvo::graph
