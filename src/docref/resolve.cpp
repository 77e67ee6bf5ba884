// Loading what reference resolution needs from the index: every Space this machine holds (deeper
// folders first) and, when the text has a wikilink, their pages grouped per Space.
#include <algorithm>
#include <filesystem>
#include <map>

#include "core/error.hpp"
#include "core/log.hpp"
#include "core/text.hpp"
#include "docref/doc_refs.hpp"

namespace halvo::docref {
using namespace text;  // trims, case and UTF-8 helpers
namespace {

std::size_t depth(const std::string& folder) {
    std::size_t n = 0;
    for (const auto& part : split(replace_all(folder, "\\", "/"), '/'))
        if (!part.empty() && part != ".") ++n;
    return n;
}

std::vector<std::string> text_array(std::string_view literal) {
    // The server's text form of text[]: {a,"b c"}; quoted elements escape " and \ with \.
    std::vector<std::string> out;
    if (literal.size() < 2) return out;
    std::string cur;
    bool quoted = false, in_elem = false;
    for (std::size_t i = 1; i + 1 < literal.size(); ++i) {
        const char c = literal[i];
        if (quoted) {
            if (c == '\\' && i + 2 < literal.size())
                cur += literal[++i];
            else if (c == '"')
                quoted = false;
            else
                cur += c;
        } else if (c == '"') {
            quoted = in_elem = true;
        } else if (c == ',') {
            out.push_back(std::move(cur));
            cur.clear();
            in_elem = false;
        } else {
            cur += c;
            in_elem = true;
        }
    }
    if (in_elem || !out.empty()) out.push_back(std::move(cur));
    return out;
}

}  // namespace

Resolved resolve_doc_refs(const db::Pool& pool, std::string_view text,
                          const std::optional<Uuid>& preferred) {
    DocRefContext ctx;
    try {
        for (const auto& r : pool.query(
                 "select p.id, p.root_path, p.slug, w.root_path as workspace_root from projects p "
                 "join workspaces w on w.id = p.workspace_id where p.access_lost_at is null")) {
            auto own = r.opt_text("root_path");
            const std::string folder =
                own && !own->empty()
                    ? *own
                    : (std::filesystem::path(r.text("workspace_root")) / r.text("slug")).string();
            ctx.roots.push_back({r.uuid("id"), folder});
        }
        std::stable_sort(ctx.roots.begin(), ctx.roots.end(), [](const auto& a, const auto& b) {
            const auto da = depth(a.folder), db = depth(b.folder);
            if (da != db) return da > db;
            return a.id.hyphenated() < b.id.hyphenated();
        });
        if (text.find("[[") != std::string_view::npos && !ctx.roots.empty()) {
            std::string ids = "{";
            for (std::size_t i = 0; i < ctx.roots.size(); ++i)
                ids += (i ? "," : "") + ctx.roots[i].id.hyphenated();
            ids += "}";
            std::map<std::string, SpaceDocs> groups;  // by id text: ascending id order
            for (const auto& r :
                 pool.query("select project_id, doc_id, rel_path, title, aliases from pages where "
                            "project_id = any($1::uuid[])",
                            {ids})) {
                const Uuid id = r.uuid("project_id");
                auto& g = groups[id.hyphenated()];
                g.id = id;
                g.docs.push_back({r.text("doc_id"), r.text("rel_path"), r.opt_text("title"),
                                  text_array(r.text("aliases"))});
            }
            if (preferred)
                if (auto it = groups.find(preferred->hyphenated()); it != groups.end()) {
                    ctx.docs.push_back(std::move(it->second));
                    groups.erase(it);
                }
            for (auto& [key, g] : groups) ctx.docs.push_back(std::move(g));
        }
    } catch (const Error& e) {
        log::get("halvo_lib::docref")
            ->warn("docref: leaving references raw ({})", display_chain(e));
        return {std::string(text), {}};
    }
    Resolved out;
    out.text = rewrite_doc_refs(text, ctx, out.notes);
    return out;
}

}  // namespace halvo::docref
