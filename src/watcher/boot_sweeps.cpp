// The scrub, the backfill and the boot re-resolution: single statements on the background pool,
// reported by console lines (scrub, backfill) or the log (links).
#include "watcher/boot_sweeps.hpp"

#include <iostream>
#include <nlohmann/json.hpp>

#include "core/error.hpp"
#include "core/log.hpp"
#include "core/text.hpp"
#include "core/yaml.hpp"
#include "platform/fs.hpp"
#include "vault/front_matter.hpp"
#include "vault/link_targets.hpp"
#include "watcher/space_write.hpp"

namespace halvo::watcher {
namespace fs = std::filesystem;

namespace {

constexpr const char* kAgentFolderFilter =
    "(rel_path like '.agents/%' or rel_path like '%/.agents/%' or rel_path like '.halvo/%' or "
    "rel_path like '%/.halvo/%')";

std::vector<spaces::Project> managed_spaces(const db::Pool& pool,
                                            const spaces::Workspace& workspace,
                                            const char* origin) {
    try {
        std::vector<spaces::Project> out;
        for (auto& s : spaces::workspace_spaces(pool, workspace.id))
            if (s.mode == "managed") out.push_back(std::move(s));
        return out;
    } catch (const std::exception& e) {
        std::cerr << origin << ": failed to list projects of " << workspace.id.hyphenated() << ": "
                  << display_chain(e) << std::endl;
        return {};
    }
}

bool is_skill_md(const std::string& rel) {
    return rel == "SKILL.md" || rel.ends_with("/SKILL.md");
}

void scrub_space(const db::Pool& pool, const spaces::Workspace& workspace,
                 const spaces::Project& space) {
    auto orphans =
        pool.query(std::string("select rel_path, doc_id from pages where project_id = $1 and ") +
                       kAgentFolderFilter,
                   {space.id});
    if (orphans.empty()) return;
    const fs::path folder = spaces::space_folder(workspace, space);
    for (const auto& r : orphans) {
        const std::string rel = r.text("rel_path");
        const std::string doc = r.text("doc_id");
        if (is_skill_md(rel)) {
            const fs::path full = folder / fs::path(rel);
            if (auto text = platform::read_file(full); text && text::is_valid_utf8(*text)) {
                if (auto restored = restore_skill_front_matter(*text)) {
                    try {
                        // The guarded landing: never written through a link out of the Space.
                        write_space_file(folder, full, *restored);
                    } catch (const std::exception& e) {
                        std::cerr << "scrub: restore " << rel << " failed: " << display_chain(e)
                                  << std::endl;
                    }
                }
            }
        }
        pool.execute(
            "delete from links where project_id = $1 and (src_doc_id = $2 or dst_doc_id = $2)",
            {space.id, doc});
        pool.execute(
            "update links set dst_project_id = null, dst_doc_id = null where dst_project_id = $1 "
            "and dst_doc_id = $2",
            {space.id, doc});
        pool.execute(
            "delete from doc_parent where project_id = $1 and (child_doc_id = $2 or parent_doc_id "
            "= $2)",
            {space.id, doc});
        pool.execute("delete from tree_order where project_id = $1 and item_key = $2",
                     {space.id, "doc:" + doc});
    }
    pool.execute(std::string("delete from pages where project_id = $1 and ") + kAgentFolderFilter,
                 {space.id});
}

}  // namespace

std::optional<std::string> restore_skill_front_matter(std::string_view text) {
    auto fm = vault::parse_front_matter(text);
    if (!fm || !fm->id) return std::nullopt;
    auto [props, mapping] = vault::doc_properties(text);
    (void)props;
    std::string yaml_text;
    if (mapping.is_object() && !mapping.empty()) {
        try {
            // nlohmann's object keeps keys sorted: the YAML comes out in key order.
            yaml_text = yaml::write_value(mapping);
        } catch (const std::exception&) {
            return std::nullopt;
        }
        if (!yaml_text.ends_with('\n')) yaml_text += '\n';
    }
    std::string body = vault::split_front_matter(text).body;
    while (!body.empty() && body.back() == '\n') body.pop_back();
    if (yaml_text.empty()) return body + "\n";
    return "---\n" + yaml_text + "---\n\n" + body + "\n";
}

void scrub_orphan_docs(const db::Pool& pool, const spaces::Workspace& workspace) {
    for (const auto& space : managed_spaces(pool, workspace, "scrub")) {
        try {
            scrub_space(pool, workspace, space);
        } catch (const std::exception& e) {
            std::cerr << "scrub: project " << space.id.hyphenated()
                      << " failed: " << display_chain(e) << std::endl;
        }
    }
}

void backfill_body_search(const db::Pool& pool, const spaces::Workspace& workspace) {
    for (const auto& space : managed_spaces(pool, workspace, "body backfill")) {
        try {
            auto rows =
                pool.query("select rel_path from pages where project_id = $1 and body_tsv is null",
                           {space.id});
            if (rows.empty()) continue;
            const fs::path folder = spaces::space_folder(workspace, space);
            std::uint64_t filled = 0;
            for (const auto& r : rows) {
                const std::string rel = r.text("rel_path");
                auto text = platform::read_file(folder / fs::path(rel));
                if (!text || !text::is_valid_utf8(*text)) continue;
                pool.execute(
                    "update pages set body_tsv = to_tsvector('simple', $3) where project_id = $1 "
                    "and rel_path = $2",
                    {space.id, rel, vault::split_front_matter(*text).body});
                ++filled;
            }
            std::cout << "body backfill: filled " << filled << " page bodies in project "
                      << space.id.hyphenated() << std::endl;
        } catch (const std::exception& e) {
            std::cerr << "body backfill: project " << space.id.hyphenated()
                      << " failed: " << display_chain(e) << std::endl;
        }
    }
}

void boot_reresolve_links(const db::Pool& pool) {
    auto logger = log::get("halvo_lib");
    try {
        std::vector<vault::BrokenLink> broken;
        for (const auto& r : pool.query(
                 "select l.project_id, l.src_doc_id, l.raw_target from links l join projects p on "
                 "p.id = l.project_id where l.dst_project_id is null and p.access_lost_at is null "
                 "order by l.project_id, l.src_doc_id"))
            broken.push_back({r.uuid("project_id"), r.text("src_doc_id"), r.text("raw_target")});
        if (broken.empty()) return;
        auto n = vault::resolve_broken_links(pool, broken);
        if (n > 0) logger->info("links: {} link(s) found their target at boot", n);
    } catch (const std::exception& e) {
        logger->warn("links: re-resolve at boot failed: {}", display_chain(e));
    }
}

}  // namespace halvo::watcher
