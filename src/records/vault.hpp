// Vault records: index entries and file events for the front end, document and folder headers,
// document list, backlink and graph rows and results, tree order and recent documents.
#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "core/record.hpp"

namespace halvo::records {

using OptText = std::optional<std::string>;

struct IndexedFile {
    Uuid project_id;
    std::string rel_path, content_hash;
    OptText last_commit;
    bool local_only = false;
    OptText blob_sha256;
    bool blob_uploaded = false;
    std::optional<Timestamp> mtime;
};
HALVO_RECORD(IndexedFile, HALVO_F("project_id", project_id), HALVO_F("rel_path", rel_path),
             HALVO_F("content_hash", content_hash), HALVO_F("last_commit", last_commit),
             HALVO_F("local_only", local_only), HALVO_F("blob_sha256", blob_sha256),
             HALVO_F("blob_uploaded", blob_uploaded), HALVO_F("mtime", mtime))

struct FileRef {
    Uuid project_id;
    std::string rel_path;
};
HALVO_RECORD(FileRef, HALVO_F("project_id", project_id), HALVO_F("rel_path", rel_path))

struct LocalOnlyEvent {
    Uuid project_id;
    std::int64_t local_only = 0;
};
HALVO_RECORD(LocalOnlyEvent, HALVO_F("project_id", project_id), HALVO_F("local_only", local_only))

struct WikiContext {
    Uuid workspace_id, project_id;
    std::string project_name;
};
HALVO_RECORD(WikiContext, HALVO_F("workspace_id", workspace_id), HALVO_F("project_id", project_id),
             HALVO_F("project_name", project_name))

// The header of a Markdown document (its YAML front matter), read and written with yaml::read and
// yaml::write: keys in this order, a key without a value gives empty aliases, any scalar but null
// is a text where a text is declared (created and updated are kept as written), other keys are
// skipped and a key given twice is refused. `archived` is written only when true (false and absent
// are one state; the document store's rule).
struct Frontmatter {
    OptText id, type, title;
    std::vector<std::string> aliases;
    std::optional<bool> archived;
    OptText icon, icon_color;
    OptText created, updated;
};
HALVO_RECORD(Frontmatter, HALVO_F("id", id).dflt(), HALVO_F("type", type).dflt(),
             HALVO_F("title", title).dflt(), HALVO_F("aliases", aliases).dflt().skip_empty(),
             HALVO_F("archived", archived).dflt().skip_false(),
             HALVO_F("icon", icon).dflt().skip_absent(),
             HALVO_F("icon_color", icon_color).dflt().skip_absent(),
             HALVO_F("created", created).dflt(), HALVO_F("updated", updated).dflt())

// A folder's .folder.yaml, read and written with yaml::read and yaml::write.
struct FolderMeta {
    OptText icon, icon_color;
    std::optional<bool> archived;
};
HALVO_RECORD(FolderMeta, HALVO_F("icon", icon).dflt().skip_absent(),
             HALVO_F("icon_color", icon_color).dflt().skip_absent(),
             HALVO_F("archived", archived).dflt().skip_absent())

struct DocListRow {
    std::string doc_id, rel_path;
    OptText title;
    std::vector<std::string> aliases;
    OptText doc_type;
    bool valid = false, archived = false;
    OptText icon, icon_color, updated, mtime;
    bool synced = false, conflicted = false;
    std::optional<Uuid> collection_id;
    OptText collection_name, owner_doc;
};
HALVO_RECORD(DocListRow, HALVO_F("doc_id", doc_id), HALVO_F("rel_path", rel_path),
             HALVO_F("title", title), HALVO_F("aliases", aliases),
             HALVO_F("type", doc_type).column("doc_type"), HALVO_F("valid", valid),
             HALVO_F("archived", archived), HALVO_F("icon", icon),
             HALVO_F("icon_color", icon_color), HALVO_F("updated", updated),
             HALVO_F("mtime", mtime), HALVO_F("synced", synced), HALVO_F("conflicted", conflicted),
             HALVO_F("collection_id", collection_id), HALVO_F("collection_name", collection_name),
             HALVO_F("owner_doc", owner_doc))

// One Space's group of link targets across Spaces.
struct LinkableSpace {
    Uuid project_id;
    std::string project_name;
    std::vector<DocListRow> pages;
};
HALVO_RECORD(LinkableSpace, HALVO_F("project_id", project_id),
             HALVO_F("project_name", project_name), HALVO_F("pages", pages))

// A folder's appearance as the tree draws it: the FolderMeta of its .folder.yaml with the folder's
// path as found on disk, every key always written.
struct FolderAppearance {
    std::string path;
    OptText icon, icon_color;
    std::optional<bool> archived;
};
HALVO_RECORD(FolderAppearance, HALVO_F("path", path), HALVO_F("icon", icon),
             HALVO_F("icon_color", icon_color), HALVO_F("archived", archived))

struct BacklinkRow {
    std::string src_doc_id;
    OptText src_title;
    std::string rel_path;
    Uuid project_id;
    std::string project_name;
    OptText context, prop_key;
};
HALVO_RECORD(BacklinkRow, HALVO_F("src_doc_id", src_doc_id), HALVO_F("src_title", src_title),
             HALVO_F("rel_path", rel_path), HALVO_F("project_id", project_id),
             HALVO_F("project_name", project_name), HALVO_F("context", context),
             HALVO_F("prop_key", prop_key))

struct GraphPageRow {
    std::string doc_id, rel_path;
    OptText title, type, icon_color;
    std::vector<std::string> aliases;
    std::optional<Uuid> collection_id;
};
HALVO_RECORD(GraphPageRow, HALVO_F("doc_id", doc_id), HALVO_F("rel_path", rel_path),
             HALVO_F("title", title), HALVO_F("type", type), HALVO_F("icon_color", icon_color),
             HALVO_F("aliases", aliases), HALVO_F("collection_id", collection_id))

struct GraphCollectionRow {
    Uuid id;
    std::string rel_path, name;
};
HALVO_RECORD(GraphCollectionRow, HALVO_F("id", id), HALVO_F("rel_path", rel_path),
             HALVO_F("name", name))

struct KnowledgePageRow {
    std::string doc_id, rel_path;
    OptText title, type;
    nlohmann::json prop_data;
};
HALVO_RECORD(KnowledgePageRow, HALVO_F("doc_id", doc_id), HALVO_F("rel_path", rel_path),
             HALVO_F("title", title), HALVO_F("type", type), HALVO_F("prop_data", prop_data))

struct GraphNode {
    std::string id, title, kind;
    OptText icon_color;
    std::int64_t degree = 0;
    std::string folder, rel_path;
    bool agent_asset = false;
    std::string project_id;
};
HALVO_RECORD(GraphNode, HALVO_F("id", id), HALVO_F("title", title), HALVO_F("kind", kind),
             HALVO_F("iconColor", icon_color), HALVO_F("degree", degree), HALVO_F("folder", folder),
             HALVO_F("relPath", rel_path), HALVO_F("agentAsset", agent_asset),
             HALVO_F("projectId", project_id))

struct GraphEdge {
    std::string src, dst, kind;
    OptText label;
    std::string confidence;
    bool cross = false;
};
HALVO_RECORD(GraphEdge, HALVO_F("src", src), HALVO_F("dst", dst), HALVO_F("kind", kind),
             HALVO_F("label", label), HALVO_F("confidence", confidence), HALVO_F("cross", cross))

struct DocGraph {
    std::vector<GraphNode> nodes;
    std::vector<GraphEdge> edges;
    bool truncated = false;
};
HALVO_RECORD(DocGraph, HALVO_F("nodes", nodes), HALVO_F("edges", edges),
             HALVO_F("truncated", truncated))

struct GraphNucleus {
    std::string id, name, uid;
    std::int64_t doc_count = 0;
};
HALVO_RECORD(GraphNucleus, HALVO_F("id", id), HALVO_F("name", name), HALVO_F("uid", uid),
             HALVO_F("docCount", doc_count))

struct GraphEntity {
    std::string id, title, kind, confidence;
    std::vector<std::string> doc_ids;
};
HALVO_RECORD(GraphEntity, HALVO_F("id", id), HALVO_F("title", title), HALVO_F("kind", kind),
             HALVO_F("confidence", confidence), HALVO_F("docIds", doc_ids))

// An entity's membership in a nucleus of the Space graph.
struct EntityMembership {
    std::string entity, nucleus, confidence;
};
HALVO_RECORD(EntityMembership, HALVO_F("entity", entity), HALVO_F("nucleus", nucleus),
             HALVO_F("confidence", confidence))

// The summary graph of one Space: its nuclei (SpaceNucleus), entities (SpaceEntity) and edges.
struct SpaceGraph {
    std::vector<GraphNucleus> nuclei;
    std::vector<GraphEntity> entities;
    std::vector<EntityMembership> edges;
};
HALVO_RECORD(SpaceGraph, HALVO_F("nuclei", nuclei), HALVO_F("entities", entities),
             HALVO_F("edges", edges))

struct TreeOrderEntry {
    std::string item_key;
    std::int32_t position = 0;
    bool bookmarked = false, full_width = false;
    std::optional<std::int32_t> fav_position;
    bool archived = false;
};
HALVO_RECORD(TreeOrderEntry, HALVO_F("item_key", item_key), HALVO_F("position", position),
             HALVO_F("bookmarked", bookmarked), HALVO_F("full_width", full_width),
             HALVO_F("fav_position", fav_position), HALVO_F("archived", archived))

struct RecentDoc {
    std::string project_id, rel_path, opened_at;
};
HALVO_RECORD(RecentDoc, HALVO_F("projectId", project_id), HALVO_F("relPath", rel_path),
             HALVO_F("openedAt", opened_at))

}  // namespace halvo::records
