// A migrated local index with a workspace and Spaces whose folders are real repositories, a
// generated Space (pages, a collection with a view and records, broken and ambiguous links), and a
// table-by-table snapshot of the derived rows that leaves out what a rebuild renews (row ids).
#pragma once

#include <map>
#include <random>
#include <string>

#include "../vault_db/vault_db_fixture.hpp"
#include "git/repository.hpp"
#include "git/staging.hpp"
#include "spaces/workspaces.hpp"
#include "vault/path_helpers.hpp"

namespace halvo::test {

class ReindexFixture : public VaultDbFixture {
  protected:
    spaces::Workspace workspace_row() {
        return {workspace, std::nullopt, "W", root.path().string()};
    }
    spaces::Project space_row(const Uuid& id, const std::string& slug) {
        return {id, workspace, slug, slug, "managed", std::nullopt, std::nullopt, std::nullopt};
    }

    // Writes the files of a generated Space; `n` documents, one in ten a collection record.
    void generate(const std::string& slug, std::uint32_t seed, int n) {
        std::mt19937 rng(seed);
        const auto dir = folder(slug);
        auto title = [&](int i) { return "Topic " + std::to_string(i % (n / 2)); };
        for (int i = 0; i < n; ++i) {
            std::string body;
            for (int l = 0; l < 5; ++l) {
                const int t = static_cast<int>(rng() % (n + n / 10));  // about 10% broken
                body += "Line " + std::to_string(l) + " [[" +
                        (t < n ? (rng() % 2 ? title(t) : "note-" + std::to_string(t))
                               : "gone " + std::to_string(t)) +
                        "]] see [[notes/" + std::to_string(t % 7) + "/note-" + std::to_string(t) +
                        "]]\n";
            }
            const bool member = i % 10 == 0;
            const std::string rel =
                member ? "crm/records/r" + std::to_string(i) + ".md"
                       : "notes/" + std::to_string(i % 7) + "/note-" + std::to_string(i) + ".md";
            std::filesystem::create_directories((dir / rel).parent_path());
            write_text(dir / rel, "---\nid: " + slug + std::to_string(i) + "\ntitle: " + title(i) +
                                      "\nstage: " + (i % 3 ? "lead" : "won") +
                                      "\nrel: '[[Topic 1]]'\n---\n" + body);
        }
        std::filesystem::create_directories(dir / "crm/_views");
        write_text(dir / "crm/_collection.yaml",
                   "name: CRM\nfields:\n- {name: stage, type: select, options: [{value: lead}]}\n");
        write_text(dir / "crm/_views/board.yaml", "name: Board\ntype: kanban\n");
        write_text(dir / "notes/readme.txt", "not a page");
    }

    // Every file of the folder handed to the index one by one, in listing order.
    void index_all(const Uuid& space, const std::string& slug, const std::string& commit = "c1") {
        for (const auto& rel : vault::list_space_files(folder(slug)))
            vault::index_file(pool(), space, folder(slug), rel, read_text(folder(slug) / rel),
                              commit);
    }

    // The incremental indexing settled: each page's links written once more against the complete
    // target set (a link indexed before its page came out broken or named an earlier candidate).
    void settle_links(const Uuid& space, const std::string& slug) {
        for (const auto& row :
             pool().query("select doc_id, rel_path from pages where project_id = $1", {space}))
            vault::write_doc_links(pool(), space, row.text("doc_id"),
                                   read_text(folder(slug) / row.text("rel_path")));
    }

    // Commits every file of the folder; the commit id.
    std::string commit_all(const std::string& slug, const std::string& message = "halvo: all") {
        auto repo = git::init_on_main(folder(slug));
        auto index = git::open_index(repo);
        for (const auto& rel : vault::list_space_files(folder(slug))) git::add_path(index, rel);
        git::write_index(index);
        return git::commit_index(repo, message, "Ada", "ada@example.com").id;
    }

    // One table's rows as sorted text, without the ids a rebuild renews; collections are named by
    // their folder.
    std::string table(const std::string& name) {
        static const std::map<std::string, std::string> sql = {
            {"files", "select to_jsonb(t) - array['updated_at'] as r from files t"},
            {"pages",
             "select to_jsonb(t) - array['id','collection_id','created_at','updated_at'] || "
             "jsonb_build_object('collection', c.rel_path) as r from pages t left join "
             "collections c on c.id = t.collection_id"},
            {"collections",
             "select to_jsonb(t) - array['id','created_at','updated_at'] as r from collections t"},
            {"views",
             "select to_jsonb(t) - array['id','collection_id','created_at','updated_at'] || "
             "jsonb_build_object('collection', c.rel_path) as r from views t join collections c "
             "on c.id = t.collection_id"},
            {"links", "select to_jsonb(t) - array['id','created_at'] as r from links t"}};
        std::vector<std::string> rows;
        for (const auto& row : pool().query(sql.at(name))) rows.push_back(row.json("r"));
        std::sort(rows.begin(), rows.end());
        std::string out;
        for (auto& r : rows) out += r + "\n";
        return out;
    }
    std::map<std::string, std::string> tables() {
        std::map<std::string, std::string> out;
        for (const char* t : {"files", "pages", "collections", "views", "links"}) out[t] = table(t);
        return out;
    }
};

}  // namespace halvo::test
