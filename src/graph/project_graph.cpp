// Building the document graph of one Space from its index rows and Knowledge claim lines, and the
// finishing step shared with the workspace graph.
#include "graph/project_graph.hpp"

#include <re2/re2.h>
#include <sys/stat.h>

#include <algorithm>
#include <fstream>
#include <sstream>
#include <unordered_set>

#include "core/log.hpp"
#include "core/text.hpp"
#include "graph/collection_keys.hpp"
#include "graph/detail/db_rows.hpp"
#include "spaces/workspaces.hpp"

namespace halvo::graph {
using namespace text;  // trims, case and UTF-8 helpers
namespace fs = std::filesystem;
using records::GraphEdge;
using records::GraphNode;

std::string top_folder(std::string_view rel_path) {
    const auto slash = rel_path.find('/');
    if (slash == std::string_view::npos || slash == 0) return {};
    return std::string(rel_path.substr(0, slash));
}

bool is_agent_asset(std::string_view rel_path) {
    while (true) {
        const auto slash = rel_path.find('/');
        if (rel_path.substr(0, slash) == "Agent Assets") return true;
        if (slash == std::string_view::npos) return false;
        rel_path.remove_prefix(slash + 1);
    }
}

std::unordered_map<std::string, Uuid> collection_membership(
    const std::vector<records::GraphPageRow>& pages,
    const std::vector<records::GraphCollectionRow>& collections) {
    std::unordered_map<std::string, Uuid> out;
    for (const auto& p : pages) {
        if (p.collection_id) {
            out[p.doc_id] = *p.collection_id;
            continue;
        }
        const records::GraphCollectionRow* best = nullptr;
        for (const auto& c : collections) {
            const std::string prefix = c.rel_path + "/records/";
            if (!starts_with(p.rel_path, prefix)) continue;
            if (!best || c.rel_path.size() >= best->rel_path.size()) best = &c;
        }
        if (best) out[p.doc_id] = best->id;
    }
    return out;
}

std::unordered_map<std::string, std::string> person_index(
    const std::vector<records::GraphPageRow>& pages) {
    std::unordered_map<std::string, std::string> out;
    auto add = [&](const std::string& name, const std::string& doc) {
        if (name.size() >= 2) out.emplace(name, doc);  // the earlier page keeps a name
    };
    for (const auto& p : pages) {
        if (p.type != "person") continue;
        if (p.title) {
            add(to_lower(*p.title), p.doc_id);
            // The first word, words being separated by Unicode white space.
            std::string first;
            for (char32_t ch : decode_utf8(*p.title)) {
                if (is_unicode_space(ch)) {
                    if (!first.empty()) break;
                    continue;
                }
                append_utf8(first, ch);
            }
            add(to_lower(first), p.doc_id);
        }
        for (const auto& a : p.aliases) add(to_lower(a), p.doc_id);
    }
    return out;
}

std::optional<std::string> claim_author(std::string_view line) {
    // RE2's \s, \d and \w are ASCII-only; the claim pattern means the Unicode classes, so they are
    // spelled out: White_Space, decimal digits, and word characters (letters, marks, digits,
    // connector punctuation).
    static const RE2 pattern(
        R"(^[\t\n\v\f\r\x{85}\p{Z}]*-[\t\n\v\f\r\x{85}\p{Z}]*(?:~~)?\[\p{Nd}{4}-\p{Nd}{2}-\p{Nd}{2}\])"
        R"([\t\n\v\f\r\x{85}\p{Z}]*@([\p{L}\p{M}\p{Nd}\p{Nl}\p{Pc}\x{200C}\x{200D}.\-]+))");
    std::string handle;
    if (!RE2::PartialMatch(line, pattern, &handle)) return std::nullopt;
    return handle;
}

namespace {

bool is_dir(const fs::path& p) {
    struct stat st {};
    return ::stat(p.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

void scan_file(const fs::path& file, const std::string& rel, std::vector<Claim>& out) {
    std::ifstream in(file, std::ios::binary);
    if (!in) return;
    std::ostringstream buf;
    buf << in.rdbuf();
    if (in.bad()) return;
    const std::string text = buf.str();
    if (!is_valid_utf8(text)) return;
    std::size_t start = 0;
    while (start <= text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        std::string_view line(text.data() + start, end - start);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        if (auto h = claim_author(line)) out.push_back({rel, to_lower(*h)});
        if (end == text.size()) break;
        start = end + 1;
    }
}

}  // namespace

std::vector<Claim> scan_knowledge_claims(const fs::path& space_folder) {
    using Id = std::pair<dev_t, ino_t>;
    struct Pending {
        fs::path dir;
        std::vector<Id> chain;  // the folder's ancestors inside the walk
    };
    std::vector<Pending> stack{{space_folder / "Knowledge", {}}};
    std::error_code ec;
    std::vector<fs::path> tops;
    for (fs::directory_iterator it(space_folder, ec), end; !ec && it != end; it.increment(ec))
        if (is_dir(it->path()) && is_dir(it->path() / "Knowledge"))
            stack.push_back({it->path() / "Knowledge", {}});
    std::vector<Claim> out;
    while (!stack.empty()) {
        Pending cur = std::move(stack.back());
        stack.pop_back();
        struct stat st {};
        if (::stat(cur.dir.c_str(), &st) != 0) continue;
        // Links to folders are followed, but never back into a folder of the current chain.
        const Id self{st.st_dev, st.st_ino};
        if (std::find(cur.chain.begin(), cur.chain.end(), self) != cur.chain.end()) continue;
        cur.chain.push_back(self);
        std::error_code lec;
        for (fs::directory_iterator it(cur.dir, lec), end; !lec && it != end; it.increment(lec)) {
            const fs::path& p = it->path();
            if (is_dir(p)) {
                stack.push_back({p, cur.chain});
            } else if (p.extension() == ".md") {
                const std::string rel = replace_all(
                    utf8_lossy(p.lexically_relative(space_folder).generic_string()), "\\", "/");
                scan_file(p, rel, out);
            }
        }
    }
    return out;
}

ProjectRows read_project_rows(const db::Pool& pool, const Uuid& project_id) {
    ProjectRows rows;
    try {
        rows.collections = detail::read_rows<records::GraphCollectionRow>(pool.query(
            "select id, rel_path, name from collections where project_id = $1", {project_id}));
    } catch (const Error&) {
        rows.collections.clear();  // a graph without collections is still worth drawing
    }
    rows.pages = detail::read_rows<records::GraphPageRow>(
        pool.query("select doc_id, rel_path, title, type, icon_color, aliases, collection_id from "
                   "pages where project_id = $1 and valid and not archived",
                   {project_id}));
    for (const auto& r :
         pool.query("select src_doc_id, dst_doc_id, prop_key from links where project_id = $1 and "
                    "dst_doc_id is not null and coalesce(dst_project_id, project_id) = $1",
                    {project_id}))
        rows.links.push_back({r.text("src_doc_id"), r.text("dst_doc_id"), r.opt_text("prop_key")});
    return rows;
}

GraphParts build_graph_from_rows(const ProjectRows& rows, const std::vector<Claim>& claims,
                                 const Uuid& project_id) {
    const std::string space = project_id.hyphenated();
    const auto members = collection_membership(rows.pages, rows.collections);
    auto node_id = [&](const std::string& doc) { return collection_node_key(members, doc); };

    std::vector<GraphEdge> claim_edges;
    if (!claims.empty()) {
        std::unordered_map<std::string_view, std::string_view> by_path;
        for (const auto& p : rows.pages) by_path[p.rel_path] = p.doc_id;
        const auto persons = person_index(rows.pages);
        for (const auto& c : claims) {
            auto doc = by_path.find(c.rel_path);
            auto person = persons.find(c.handle);
            if (doc == by_path.end() || person == persons.end() || person->second == doc->second)
                continue;
            claim_edges.push_back({node_id(person->second), node_id(std::string(doc->second)),
                                   "claim_author", std::nullopt, "", false});
        }
    }

    GraphParts g;
    g.nodes.reserve(rows.pages.size());
    for (const auto& p : rows.pages) {
        if (members.count(p.doc_id)) continue;
        g.nodes.push_back({p.doc_id, p.title.value_or(""), p.type.value_or("doc"), p.icon_color, 0,
                           top_folder(p.rel_path), p.rel_path, is_agent_asset(p.rel_path), space});
    }
    std::unordered_set<std::string> used;
    for (const auto& [doc, coll] : members) used.insert(coll.hyphenated());
    if (!used.empty())
        for (const auto& c : rows.collections)
            if (used.count(c.id.hyphenated()))
                g.nodes.push_back({"collection:" + c.id.hyphenated(), c.name, "collection",
                                   std::nullopt, 0, top_folder(c.rel_path), c.rel_path,
                                   is_agent_asset(c.rel_path), space});

    g.edges.reserve(rows.links.size() + claim_edges.size());
    for (const auto& l : rows.links) {
        GraphEdge e{node_id(l.src_doc_id),
                    node_id(l.dst_doc_id),
                    l.prop_key ? "prop" : "body",
                    l.prop_key,
                    "",
                    false};
        if (e.src != e.dst) g.edges.push_back(std::move(e));
    }
    for (auto& e : claim_edges)
        if (e.src != e.dst) g.edges.push_back(std::move(e));
    return g;
}

fs::path space_folder_by_id(const db::Pool& pool, const Uuid& project_id) {
    const auto space = spaces::project_by_id(pool, project_id);
    return spaces::space_folder(spaces::workspace_by_id(pool, space.workspace_id), space);
}

GraphParts build_project_graph(const db::Pool& pool, const Uuid& project_id) {
    const ProjectRows rows = read_project_rows(pool, project_id);
    std::vector<Claim> claims;
    try {
        claims = scan_knowledge_claims(space_folder_by_id(pool, project_id));
    } catch (const Error&) {
        // Without the Space's folder the graph is drawn without claim edges.
    }
    return build_graph_from_rows(rows, claims, project_id);
}

records::DocGraph finish_graph(std::vector<GraphNode> nodes, std::vector<GraphEdge> edges,
                               std::size_t node_limit) {
    // Node ids → their position; edges are compared by their fields in place (no key strings).
    std::unordered_map<std::string_view, std::size_t> index;
    index.reserve(nodes.size());
    for (std::size_t i = 0; i < nodes.size(); ++i) index.emplace(nodes[i].id, i);
    auto same = [&](std::size_t a, std::size_t b) {
        const GraphEdge &x = edges[a], &y = edges[b];
        return x.src == y.src && x.dst == y.dst && x.kind == y.kind && x.label == y.label;
    };
    auto hash = [&](std::size_t a) {
        const GraphEdge& e = edges[a];
        std::size_t h = std::hash<std::string_view>{}(e.src);
        h = h * 31 + std::hash<std::string_view>{}(e.dst);
        h = h * 31 + std::hash<std::string_view>{}(e.kind);
        return h * 31 + (e.label ? std::hash<std::string_view>{}(*e.label) + 1 : 0);
    };
    std::unordered_set<std::size_t, decltype(hash), decltype(same)> seen(edges.size(), hash, same);
    std::vector<std::int64_t> degree(nodes.size(), 0);
    std::vector<std::pair<std::size_t, std::size_t>> ends;  // of each kept edge
    std::vector<std::size_t> kept;
    kept.reserve(edges.size());
    for (std::size_t i = 0; i < edges.size(); ++i) {
        auto s = index.find(edges[i].src), d = index.find(edges[i].dst);
        if (s == index.end() || d == index.end() || !seen.insert(i).second) continue;
        ++degree[s->second];
        ++degree[d->second];
        kept.push_back(i);
        ends.emplace_back(s->second, d->second);
    }
    for (std::size_t i = 0; i < nodes.size(); ++i) nodes[i].degree = degree[i];

    records::DocGraph g;
    g.truncated = nodes.size() > node_limit;
    std::vector<char> left(nodes.size(), 1);
    if (g.truncated) {
        std::vector<std::size_t> order(nodes.size());
        for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
        std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
            if (nodes[a].degree != nodes[b].degree) return nodes[a].degree > nodes[b].degree;
            return nodes[a].title < nodes[b].title;
        });
        std::fill(left.begin(), left.end(), 0);
        g.nodes.reserve(node_limit);
        for (std::size_t k = 0; k < node_limit; ++k) {
            left[order[k]] = 1;
            g.nodes.push_back(std::move(nodes[order[k]]));
        }
    } else {
        g.nodes = std::move(nodes);
    }
    g.edges.reserve(kept.size());
    for (std::size_t k = 0; k < kept.size(); ++k) {
        if (!left[ends[k].first] || !left[ends[k].second]) continue;
        GraphEdge& e = edges[kept[k]];
        e.confidence = "extracted";
        g.edges.push_back(std::move(e));
    }
    return g;
}

}  // namespace halvo::graph
