// The document graph of one Space: index rows and Knowledge claims turned into nodes and edges,
// and the finishing step (dangling and duplicate edges out, degrees, the node limit).
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "core/ids.hpp"
#include "db/pool.hpp"
#include "records/vault.hpp"

namespace halvo::graph {

inline constexpr std::size_t kProjectNodeLimit = 2000;

struct GraphLinkRow {
    std::string src_doc_id, dst_doc_id;
    std::optional<std::string> prop_key;
};

// The three index reads of one Space. Collections that cannot be read count as none.
struct ProjectRows {
    std::vector<records::GraphCollectionRow> collections;
    std::vector<records::GraphPageRow> pages;
    std::vector<GraphLinkRow> links;
};
ProjectRows read_project_rows(const db::Pool& pool, const Uuid& project_id);

// An author handle named in a dated claim line of a Knowledge file.
struct Claim {
    std::string rel_path;  // "/"-separated, relative to the Space folder
    std::string handle;    // lower-cased
};

// Text before the first "/"; empty for a path without one or one that begins with "/".
std::string top_folder(std::string_view rel_path);
// Whether a "/"-separated component is exactly "Agent Assets".
bool is_agent_asset(std::string_view rel_path);
// Document id → collection id of every member page (by `collection_id`, else by the longest
// collection folder followed by "/records/").
std::unordered_map<std::string, Uuid> collection_membership(
    const std::vector<records::GraphPageRow>& pages,
    const std::vector<records::GraphCollectionRow>& collections);
// Lower-cased name (title, first title word, aliases) → document id of "person" pages.
std::unordered_map<std::string, std::string> person_index(
    const std::vector<records::GraphPageRow>& pages);
// Whether one line is a claim line; gives its author handle as written.
std::optional<std::string> claim_author(std::string_view line);
// The claims of the Space's "Knowledge" folder and of its top-level folders' "Knowledge" folders.
std::vector<Claim> scan_knowledge_claims(const std::filesystem::path& space_folder);

struct GraphParts {
    std::vector<records::GraphNode> nodes;
    std::vector<records::GraphEdge> edges;
};
GraphParts build_graph_from_rows(const ProjectRows& rows, const std::vector<Claim>& claims,
                                 const Uuid& project_id);
// The rows, the claims of the Space folder (none when it cannot be found) and the build.
GraphParts build_project_graph(const db::Pool& pool, const Uuid& project_id);

records::DocGraph finish_graph(std::vector<records::GraphNode> nodes,
                               std::vector<records::GraphEdge> edges, std::size_t node_limit);

// The Space's folder on disk from its row and its workspace's row.
std::filesystem::path space_folder_by_id(const db::Pool& pool, const Uuid& project_id);

}  // namespace halvo::graph
