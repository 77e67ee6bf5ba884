// The document store's fixture (a managed Space with a real repository, a local person, the
// wiki commands behind a headless application) with helpers to seed committed, indexed files.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "support/test_support.hpp"
#include "wiki_db/doc_store_fixture.hpp"

namespace halvo::test {

class TreeFixture : public DocStoreFixture {
  protected:
    // Writes the files, commits them and reindexes the Space through the command.
    void seed(const std::vector<std::pair<std::string, std::string>>& files) {
        for (const auto& [rel, text] : files) {
            std::filesystem::create_directories(file(rel).parent_path());
            write_text(file(rel), text);
        }
        git("add -A");
        git("-c user.name=T -c user.email=t@t commit -qm seed");
        auto a = cmd("reindex_wiki", {{"projectId", space.hyphenated()}});
        EXPECT_TRUE(a.ok) << a.body;
    }
    std::string move(const std::string& command, const std::string& from, const std::string& to) {
        auto a =
            cmd(command, {{"projectId", space.hyphenated()}, {"fromRel", from}, {"toRel", to}});
        EXPECT_TRUE(a.ok) << command << ": " << a.body;
        return a.ok ? nlohmann::json::parse(a.body).get<std::string>() : std::string();
    }
    std::string page_path(const std::string& doc_id) {
        auto row = pool().query_opt(
            "select rel_path from pages where project_id = $1 and doc_id = $2", {space, doc_id});
        return row ? row->text("rel_path") : std::string();
    }
};

}  // namespace halvo::test
