// Commands of the document tree: moves of a document or file, folder creation, document and folder
// deletes, the move precheck and the reindex of a Space or a workspace.
#include <nlohmann/json.hpp>

#include "context/app_context.hpp"
#include "db/app_state.hpp"
#include "dispatch/args.hpp"
#include "dispatch/error_text.hpp"
#include "wiki/commands.hpp"
#include "wiki/doc_moves.hpp"
#include "wiki/tree_ops.hpp"

namespace halvo::wiki {
namespace {

using dispatch::json_field;

std::shared_ptr<const DocServices> services(dispatch::Call& c) {
    return doc_services_in(c.context());
}

std::string move_doc_cmd(dispatch::Call& c) {
    auto index = c.context().index.need(c);
    auto id = json_field<Uuid>(c, "projectId");
    auto from = json_field<std::string>(c, "fromRel");
    auto to = json_field<std::string>(c, "toRel");
    return dispatch::json_string(move_doc_on_disk(*services(c), index->pool, id, from, to));
}

std::string move_file_cmd(dispatch::Call& c) {
    auto index = c.context().index.need(c);
    auto id = json_field<Uuid>(c, "projectId");
    auto from = json_field<std::string>(c, "fromRel");
    auto to = json_field<std::string>(c, "toRel");
    return dispatch::json_string(move_file_on_disk(*services(c), index->pool, id, from, to));
}

std::string create_folder_cmd(dispatch::Call& c) {
    auto index = c.context().index.need(c);
    auto id = json_field<Uuid>(c, "projectId");
    auto dir = json_field<std::string>(c, "dirRel");
    (void)create_folder(*services(c), index->pool, id, dir);
    return dispatch::kJsonNull;
}

std::string delete_doc_cmd(dispatch::Call& c) {
    auto index = c.context().index.need(c);
    auto id = json_field<Uuid>(c, "projectId");
    auto rel = json_field<std::string>(c, "relPath");
    delete_doc(*services(c), index->pool, id, rel);
    return dispatch::kJsonNull;
}

std::string delete_folder_cmd(dispatch::Call& c) {
    auto index = c.context().index.need(c);
    auto id = json_field<Uuid>(c, "projectId");
    auto dir = json_field<std::string>(c, "dirRel");
    delete_folder(*services(c), index->pool, id, dir);
    return dispatch::kJsonNull;
}

std::string doc_move_precheck_cmd(dispatch::Call& c) {
    auto index = c.context().index.need(c);
    auto id = json_field<Uuid>(c, "projectId");
    auto rel = json_field<std::string>(c, "relPath");
    const auto check = doc_move_precheck(index->pool, id, rel);
    return dispatch::json_text(
        nlohmann::json{{"outgoing", check.outgoing}, {"backlinks", check.backlinks}});
}

std::string reindex_wiki_cmd(dispatch::Call& c) {
    auto index = c.context().index.need(c);
    auto id = json_field<Uuid>(c, "projectId");
    return std::to_string(reindex_space(*services(c), index->pool, id));
}

std::string rescan_workspace_files_cmd(dispatch::Call& c) {
    auto index = c.context().index.need(c);
    auto id = json_field<Uuid>(c, "workspaceId");
    return std::to_string(rescan_workspace(*services(c), index->pool, id));
}

}  // namespace

void register_tree_commands(dispatch::Registry& registry) {
    registry.add("move_doc", &move_doc_cmd);
    registry.add("move_file", &move_file_cmd);
    registry.add("create_folder", &create_folder_cmd);
    registry.add("delete_doc", &delete_doc_cmd);
    registry.add("delete_folder", &delete_folder_cmd);
    registry.add("doc_move_precheck", &doc_move_precheck_cmd);
    registry.add("reindex_wiki", &reindex_wiki_cmd);
    registry.add("rescan_workspace_files", &rescan_workspace_files_cmd);
}

}  // namespace halvo::wiki
