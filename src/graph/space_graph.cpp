// graph_all: per-Space graphs plus the links between the listed Spaces; graph_space: nuclei
// (top-level folders), entities (knowledge documents that name one thing) and their memberships.
#include "graph/space_graph.hpp"

#include <algorithm>
#include <map>
#include <nlohmann/json.hpp>
#include <unordered_map>

#include "core/text.hpp"
#include "graph/collection_keys.hpp"
#include "graph/detail/db_rows.hpp"
#include "graph/project_graph.hpp"
#include "home/folder_names.hpp"
#include "spaces/workspaces.hpp"

namespace halvo::graph {
using namespace text;  // trims, case and UTF-8 helpers
using records::GraphEdge;

records::DocGraph graph_all(const db::Pool& pool, const std::vector<Uuid>& project_ids) {
    std::vector<records::GraphNode> nodes;
    std::vector<GraphEdge> edges;
    for (const auto& id : project_ids) {
        auto parts = build_project_graph(pool, id);
        std::move(parts.nodes.begin(), parts.nodes.end(), std::back_inserter(nodes));
        std::move(parts.edges.begin(), parts.edges.end(), std::back_inserter(edges));
    }
    std::string ids = "{";
    for (std::size_t i = 0; i < project_ids.size(); ++i)
        ids += (i ? "," : "") + project_ids[i].hyphenated();
    ids += "}";
    const auto cross = pool.query(
        "select project_id, src_doc_id, dst_project_id, dst_doc_id, prop_key from links where "
        "project_id = any($1::uuid[]) and dst_project_id = any($1::uuid[]) and dst_project_id <> "
        "project_id and dst_doc_id is not null",
        {ids});
    if (!cross.empty()) {
        CollectionMaps maps;
        for (const auto& id : project_ids) {
            const auto rows = read_project_rows(pool, id);
            maps[id] = collection_membership(rows.pages, rows.collections);
        }
        for (const auto& r : cross) {
            const auto prop = r.opt_text("prop_key");
            edges.push_back(
                {collection_node_key_across(maps, r.uuid("project_id"), r.text("src_doc_id")),
                 collection_node_key_across(maps, r.uuid("dst_project_id"), r.text("dst_doc_id")),
                 prop ? "prop" : "body", prop, "", true});
        }
    }
    const std::size_t limit = kProjectNodeLimit * std::max<std::size_t>(1, project_ids.size());
    return finish_graph(std::move(nodes), std::move(edges), limit);
}

namespace {

std::string entity_key(const records::KnowledgePageRow& p) {
    const std::string type = p.type.value_or("");
    if (type == "person" && p.prop_data.is_object()) {
        for (const char* prop : {"email", "member"}) {
            auto it = p.prop_data.find(prop);
            if (it == p.prop_data.end() || !it->is_string()) continue;
            const std::string_view v = trim(it->get_ref<const std::string&>());
            if (!v.empty()) return "id:" + type + ":" + to_lower(v);
        }
    }
    return "title:" + type + ":" + to_lower(trim(p.title.value_or("")));
}

bool is_entity_type(const std::optional<std::string>& t) {
    return t == "person" || t == "concept" || t == "decision" || t == "organization";
}

}  // namespace

records::SpaceGraph build_space_graph(const std::vector<records::KnowledgePageRow>& pages,
                                      const std::vector<SpaceLinkRow>& links,
                                      const std::vector<HomeFolder>& homes,
                                      const std::vector<std::string>& collection_paths,
                                      const std::string& space_name) {
    std::vector<const records::KnowledgePageRow*> kept;
    for (const auto& p : pages) {
        const std::string top = top_folder(p.rel_path);
        if (!top.empty() && (top[0] == '_' || top[0] == '.')) continue;
        bool record = false;
        for (const auto& c : collection_paths)
            if (starts_with(p.rel_path, c + "/records/")) record = true;
        if (!record) kept.push_back(&p);
    }

    // Nuclei, in first-seen order before the stable sort.
    std::vector<std::string> folder_order;
    std::unordered_map<std::string, std::int64_t> counts;
    for (const auto* p : kept) {
        const std::string top = top_folder(p->rel_path);
        if (counts[top]++ == 0) folder_order.push_back(top);
    }
    std::unordered_map<std::string, const HomeFolder*> home_by_folder;
    for (const auto& h : homes) home_by_folder[h.folder] = &h;  // the later home project wins
    records::SpaceGraph g;
    for (const auto& f : folder_order) {
        records::GraphNucleus n{f, "", "", counts[f]};
        if (auto h = home_by_folder.find(f); h != home_by_folder.end()) {
            n.name = h->second->name;
            n.uid = "agent:" + h->second->project_uid;
        } else if (f.empty()) {
            n.name = space_name;
            n.uid = "space:" + space_name;
        } else {
            n.name = replace_all(f, "-", " ");
            n.uid = f;
        }
        g.nuclei.push_back(std::move(n));
    }
    std::stable_sort(g.nuclei.begin(), g.nuclei.end(),
                     [](const auto& a, const auto& b) { return a.name < b.name; });

    // Entities by key, in first-seen order.
    struct Entity {
        std::string kind;
        bool identity = false;
        std::vector<const records::KnowledgePageRow*> docs;
        std::string id;
        std::string confidence;
    };
    std::vector<std::string> key_order;
    std::unordered_map<std::string, Entity> by_key;
    std::unordered_map<std::string, std::string> key_of_doc;
    for (const auto* p : kept) {
        if (!is_entity_type(p->type)) continue;
        const std::string key = entity_key(*p);
        auto [it, fresh] = by_key.try_emplace(key);
        if (fresh) {
            key_order.push_back(key);
            it->second.kind = *p->type;
            it->second.identity = starts_with(key, "id:");
        }
        it->second.docs.push_back(p);
        key_of_doc[p->doc_id] = key;
    }
    for (const auto& key : key_order) {
        Entity& e = by_key[key];
        records::GraphEntity out;
        out.kind = e.kind;
        std::vector<std::string> folders;
        std::size_t longest = 0;
        bool any = false;
        for (const auto* d : e.docs) {
            out.doc_ids.push_back(d->doc_id);
            const std::string title = d->title.value_or("");
            if (!any || title.size() >= longest) {
                out.title = title;
                longest = title.size();
                any = true;
            }
            const std::string top = top_folder(d->rel_path);
            if (std::find(folders.begin(), folders.end(), top) == folders.end())
                folders.push_back(top);
        }
        std::sort(out.doc_ids.begin(), out.doc_ids.end());
        out.id = out.doc_ids.front();
        out.confidence = e.identity || folders.size() < 2 ? "extracted" : "inferred";
        e.id = out.id;
        e.confidence = out.confidence;
        g.entities.push_back(std::move(out));
    }

    std::unordered_map<std::string, std::string> folder_of;
    for (const auto* p : kept) folder_of[p->doc_id] = top_folder(p->rel_path);
    std::map<std::pair<std::string, std::string>, std::string> memberships;
    auto add = [&](const std::string& entity, const std::string& nucleus, const std::string& conf) {
        auto [it, fresh] = memberships.try_emplace({entity, nucleus}, conf);
        if (!fresh && it->second == "inferred" && conf == "extracted") it->second = conf;
    };
    for (const auto& key : key_order) {
        const Entity& e = by_key[key];
        for (const auto* d : e.docs) add(e.id, top_folder(d->rel_path), e.confidence);
    }
    for (const auto& l : links) {
        auto k = key_of_doc.find(l.dst_doc_id);
        auto src = folder_of.find(l.src_doc_id);
        if (k == key_of_doc.end() || src == folder_of.end()) continue;
        add(by_key[k->second].id, src->second, "extracted");
    }
    std::stable_sort(g.entities.begin(), g.entities.end(),
                     [](const auto& a, const auto& b) { return a.title < b.title; });
    bool root_used = false;
    for (const auto& [pair, conf] : memberships) {  // the map's order: entity, then nucleus
        if (pair.second.empty()) root_used = true;
        g.edges.push_back({pair.first, pair.second, conf});
    }
    if (!root_used)
        std::erase_if(g.nuclei, [](const records::GraphNucleus& n) { return n.id.empty(); });
    return g;
}

records::SpaceGraph graph_space(const db::Pool& pool, const Uuid& project_id) {
    const auto space = spaces::project_by_id(pool, project_id);
    std::vector<std::string> collections;
    try {
        for (const auto& r :
             pool.query("select rel_path from collections where project_id = $1", {project_id}))
            collections.push_back(r.text("rel_path"));
    } catch (const Error&) {
        collections.clear();
    }
    const auto pages = detail::read_rows<records::KnowledgePageRow>(
        pool.query("select doc_id, rel_path, title, type, prop_data from pages where project_id = "
                   "$1 and valid and not archived and collection_id is null",
                   {project_id}));
    std::vector<SpaceLinkRow> links;
    for (const auto& r : pool.query("select src_doc_id, dst_doc_id from links where project_id = "
                                    "$1 and dst_doc_id is not null",
                                    {project_id}))
        links.push_back({r.text("src_doc_id"), r.text("dst_doc_id")});
    std::vector<HomeFolder> homes;
    try {
        for (const auto& r : pool.query("select name, project_uid, folder_slug from home_projects "
                                        "where workspace_id = $1",
                                        {space.workspace_id})) {
            auto slug = r.opt_text("folder_slug");
            const std::string name = r.text("name");
            homes.push_back({slug && !slug->empty() ? *slug : home::project_folder_slug(name), name,
                             r.opt_text("project_uid").value_or("")});
        }
    } catch (const Error&) {
        homes.clear();
    }
    return build_space_graph(pages, links, homes, collections, space.name);
}

}  // namespace halvo::graph
