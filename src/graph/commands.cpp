// Command bodies of the graph module: each reads the index through the interactive pool and
// answers with its result written once as compact JSON.
#include "graph/commands.hpp"

#include "context/app_context.hpp"
#include "db/app_state.hpp"
#include "dispatch/args.hpp"
#include "dispatch/registry.hpp"
#include "graph/doc_lists.hpp"
#include "graph/project_graph.hpp"
#include "graph/space_graph.hpp"

namespace halvo::graph {
namespace {

const db::Pool& pool_of(dispatch::Call& c) {
    return c.context().index.need(c)->pool;
}

std::string cmd_list_docs(dispatch::Call& c) {
    const auto id = dispatch::json_field<Uuid>(c, "projectId");
    return rec::write(list_docs(pool_of(c), id));
}

std::string cmd_list_linkables(dispatch::Call& c) {
    const auto id = dispatch::json_field<Uuid>(c, "projectId");
    return rec::write(linkable_docs(pool_of(c), id));
}

std::string cmd_list_linkables_across(dispatch::Call& c) {
    const auto id = dispatch::json_field<Uuid>(c, "projectId");
    return rec::write(list_linkables_across(pool_of(c), id));
}

std::string cmd_search_doc_bodies(dispatch::Call& c) {
    const auto id = dispatch::json_field<Uuid>(c, "projectId");
    const auto query = dispatch::json_field<std::string>(c, "query");
    return rec::write(search_doc_bodies(pool_of(c), id, query));
}

std::string cmd_list_backlinks(dispatch::Call& c) {
    const auto id = dispatch::json_field<Uuid>(c, "projectId");
    const auto doc = dispatch::json_field<std::string>(c, "docId");
    return rec::write(list_backlinks(pool_of(c), id, doc));
}

std::string cmd_list_folder_appearance(dispatch::Call& c) {
    const auto id = dispatch::json_field<Uuid>(c, "projectId");
    return rec::write(list_folder_appearance(pool_of(c), id));
}

std::string cmd_graph_project(dispatch::Call& c) {
    const auto id = dispatch::json_field<Uuid>(c, "projectId");
    auto parts = build_project_graph(pool_of(c), id);
    return rec::write(
        finish_graph(std::move(parts.nodes), std::move(parts.edges), kProjectNodeLimit));
}

std::string cmd_graph_all(dispatch::Call& c) {
    const auto ids = dispatch::json_field<std::vector<Uuid>>(c, "projectIds");
    return rec::write(graph_all(pool_of(c), ids));
}

std::string cmd_graph_space(dispatch::Call& c) {
    const auto id = dispatch::json_field<Uuid>(c, "projectId");
    return rec::write(graph_space(pool_of(c), id));
}

}  // namespace

void register_commands(dispatch::Registry& registry) {
    registry.add("list_docs", &cmd_list_docs);
    registry.add("list_linkables", &cmd_list_linkables);
    registry.add("list_linkables_across", &cmd_list_linkables_across);
    registry.add("search_doc_bodies", &cmd_search_doc_bodies);
    registry.add("list_backlinks", &cmd_list_backlinks);
    registry.add("list_folder_appearance", &cmd_list_folder_appearance);
    registry.add("graph_project", &cmd_graph_project);
    registry.add("graph_all", &cmd_graph_all);
    registry.add("graph_space", &cmd_graph_space);
}

}  // namespace halvo::graph
