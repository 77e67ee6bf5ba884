// A generated pair of Spaces (pages, a collection with views and members, broken and ambiguous
// links) indexed file by file: the rows the index must hold, every link resolved exactly as the
// linear rules resolve it, and a second indexing of the unchanged Spaces that changes no row.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>

#include "vault/path_helpers.hpp"
#include "vault_db_fixture.hpp"

namespace halvo::vault {
namespace {

class GeneratedSpace : public test::VaultDbFixture {
  protected:
    // Writes the files of one Space; returns the expected number of pages and member pages.
    std::pair<int, int> generate(const std::string& slug, std::uint32_t seed, int n) {
        std::mt19937 rng(seed);
        const auto dir = folder(slug);
        int pages = 0, members = 0;
        auto title = [&](int i) { return "Topic " + std::to_string(i % (n / 2)); };  // ambiguous
        for (int i = 0; i < n; ++i) {
            std::string body;
            for (int l = 0; l < 5; ++l) {
                const int t = static_cast<int>(rng() % (n + n / 10));  // about 10% broken
                body += "Line " + std::to_string(l) + " [[" +
                        (t < n ? (rng() % 2 ? title(t) : "note-" + std::to_string(t))
                               : "gone " + std::to_string(t)) +
                        "]]\n";
            }
            const bool member = i % 10 == 0;
            const std::string rel =
                member ? "crm/records/r" + std::to_string(i) + ".md"
                       : "notes/" + std::to_string(i % 7) + "/note-" + std::to_string(i) + ".md";
            std::filesystem::create_directories((dir / rel).parent_path());
            test::write_text(dir / rel, "---\nid: " + slug + std::to_string(i) + "\ntitle: " +
                                            title(i) + "\nstage: " + (i % 3 ? "lead" : "won") +
                                            "\nrel: '[[Topic 1]]'\n---\n" + body);
            member ? ++members : ++pages;
        }
        std::filesystem::create_directories(dir / "crm/_views");
        test::write_text(
            dir / "crm/_collection.yaml",
            "name: CRM\nfields:\n- {name: stage, type: select, options: [{value: lead}]}\n");
        test::write_text(dir / "crm/_views/board.yaml", "name: Board\ntype: kanban\n");
        test::write_text(dir / "notes/readme.txt", "not a page");
        return {pages, members};
    }

    void index_all(const Uuid& space, const std::string& slug) {
        for (const auto& rel : list_space_files(folder(slug))) {
            auto bytes = test::read_text(folder(slug) / rel);
            index_file(pool(), space, folder(slug), rel, bytes, "c1");
        }
    }

    std::string snapshot() {
        std::string out;
        for (const char* sql :
             {"select id, project_id, rel_path, content_hash, last_commit, local_only, "
              "blob_sha256, mtime from files order by id",
              "select id, file_id, doc_id, rel_path, title, aliases, type, archived, valid, "
              "validation_errors, collection_id, prop_data, body_tsv from pages order by id",
              "select id, rel_path, name, schema, valid from collections order by id",
              "select id, collection_id, rel_path, name, type, config from views order by id",
              "select project_id, src_doc_id, raw_target, dst_project_id, dst_doc_id, context, "
              "prop_key from links order by 1, 2, 3, 6, 7"})
            for (const auto& row :
                 pool().query(std::string("select (t)::text as r from (") + sql + ") t"))
                out += row.text("r") + "\n";
        return out;
    }
};

TEST_F(GeneratedSpace, IndexesIntoTheRowsTheRulesDefine) {
    auto a = add_space("a");
    auto b = add_space("b");
    auto [pages_a, members_a] = generate("a", 7, 120);
    auto [pages_b, members_b] = generate("b", 8, 80);
    // Files in listing order, the collection's records possibly before the collection.
    index_all(a, "a");
    index_all(b, "b");

    EXPECT_EQ(count("select count(*) as n from files"), 120 + 80 + 2 * 3);
    EXPECT_EQ(count("select count(*) as n from pages where collection_id is null"),
              pages_a + pages_b);
    EXPECT_EQ(count("select count(*) as n from pages where collection_id is not null"),
              members_a + members_b);
    EXPECT_EQ(count("select count(*) as n from collections"), 2);
    EXPECT_EQ(count("select count(*) as n from views"), 2);
    // Members are valid exactly when their stage is an option.
    EXPECT_EQ(count("select count(*) as n from pages where collection_id is not null and valid <> "
                    "(prop_data->>'stage' = 'lead')"),
              0);
    EXPECT_EQ(count("select count(*) as n from links"), (120 + 80) * 6);

    // Broken links healed as their pages arrived; a second pass rewrites every page's links against
    // the final target set, after which each link must be what the linear rules give.
    for (const auto& [space, slug] :
         {std::pair{a, std::string("a")}, std::pair{b, std::string("b")}})
        for (const auto& row :
             pool().query("select doc_id, rel_path from pages where project_id = $1", {space}))
            write_doc_links(pool(), space, row.text("doc_id"),
                            test::read_text(folder(slug) / row.text("rel_path")));
    std::map<Uuid, std::vector<LinkTarget>> by_space;
    for (const auto& row : pool().query(
             "select project_id, doc_id, rel_path, title, aliases from pages order by project_id"))
        by_space[row.uuid("project_id")].push_back(
            {row.text("doc_id"), row.text("rel_path"), row.opt_text("title"), {}});
    int broken = 0, checked = 0;
    for (const auto& row :
         pool().query("select project_id, raw_target, dst_project_id, dst_doc_id from links")) {
        const Uuid own = row.uuid("project_id");
        std::optional<std::pair<Uuid, std::string>> expected;
        auto try_space = [&](const Uuid& space) {
            auto c = link_candidates_in_space(row.text("raw_target"), by_space[space]);
            if (!c.empty()) expected = std::make_pair(space, c[0]);
        };
        try_space(own);
        for (const auto& [space, pages] : by_space)
            if (!expected && space != own) try_space(space);
        const auto got = row.opt_uuid("dst_project_id")
                             ? std::optional(std::make_pair(*row.opt_uuid("dst_project_id"),
                                                            row.text("dst_doc_id")))
                             : std::nullopt;
        ASSERT_EQ(got, expected) << row.text("raw_target");
        broken += !got;
        ++checked;
    }
    EXPECT_GT(broken, 0);
    EXPECT_LT(broken, checked / 4);

    // Indexing the unchanged Spaces again leaves every row as it was.
    const std::string before = snapshot();
    index_all(a, "a");
    index_all(b, "b");
    EXPECT_EQ(snapshot(), before);
}

}  // namespace
}  // namespace halvo::vault
