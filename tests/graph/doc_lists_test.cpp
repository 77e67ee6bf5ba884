// Document lists, link targets, body search, backlinks and folder appearance through the
// dispatcher, against the real server on a generated Space.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include <nlohmann/json.hpp>

#include "db/app_state.hpp"
#include "dispatch/context_helpers.hpp"
#include "dispatch/invoke_helpers.hpp"
#include "graph/commands.hpp"
#include "graph/doc_lists.hpp"
#include "space_seed.hpp"
#include "support/local_index_fixture.hpp"

using namespace halvo;
using dispatch::testing::call;
using dispatch::testing::ok;
using graph::testing::kA;
using graph::testing::kB;
using graph::testing::kLost;
using json = nlohmann::ordered_json;
namespace fs = std::filesystem;

namespace {

class DocLists : public test::LocalIndexFixture {
  protected:
    void SetUp() override {
        LocalIndexFixture::SetUp();
        root =
            fs::temp_directory_path() / ("halvo-graph-" + name_ + "-" + std::to_string(::getpid()));
        fs::remove_all(root);
        fs::create_directories(root);
        seed.workspace(root.string());
        auto state = std::make_shared<db::AppState>(db::AppState{pool()});
        app = dispatch::testing::make_app(dispatch::testing::handler_of(&graph::register_commands),
                                          {}, dispatch::testing::context_with(state));
    }
    void TearDown() override {
        fs::remove_all(root);
        LocalIndexFixture::TearDown();
    }
    json answer(const std::string& name, const json& args) {
        auto a = call(app, name, args.dump());
        EXPECT_TRUE(a.ok) << a.body;
        return a.ok ? json::parse(a.body) : json();
    }
    std::vector<std::string> paths(const json& list, const char* key = "rel_path") {
        std::vector<std::string> out;
        for (const auto& e : list)
            out.push_back(e.is_string() ? e.get<std::string>() : e[key].get<std::string>());
        return out;
    }
    fs::path root;
    graph::testing::Seed seed{pool()};
    shell::AppHandle app;
};

using V = std::vector<std::string>;

TEST_F(DocLists, DocsLeaveOutMembersWhileLinkablesListThemWithTheirCollection) {
    seed.space(kA, "alpha");
    const auto coll = seed.collection(kA, "people", "People");
    seed.page(kA, "D1", "b.md", "", "Bee");
    seed.page(kA, "D2", "a.md");
    seed.page(kA, "M1", "people/ann.md", "", "Ann", coll);
    pool().execute(
        "insert into doc_parent (project_id, child_doc_id, parent_doc_id) values "
        "($1::uuid, 'D2', 'D1')",
        {std::string(kA)});
    pool().execute("update files set last_commit = 'c1' where rel_path = 'b.md'");
    pool().execute("update files set updated_at = '2025-03-04 10:11:12.345+00'");
    pool().execute("insert into sync_conflicts (project_id, rel_path) values ($1::uuid, 'A.MD')",
                   {std::string(kA)});

    const auto docs = call(app, "list_docs", json{{"projectId", kA}}.dump());
    ASSERT_TRUE(docs.ok) << docs.body;
    EXPECT_EQ(docs.body,
              R"([{"doc_id":"D2","rel_path":"a.md","title":null,"aliases":[],"type":null,)"
              R"("valid":true,"archived":false,"icon":null,"icon_color":null,"updated":null,)"
              R"("mtime":"2025-03-04T10:11:12.345Z","synced":true,"conflicted":true,)"
              R"("collection_id":null,"collection_name":null,"owner_doc":"D1"},)"
              R"({"doc_id":"D1","rel_path":"b.md","title":"Bee","aliases":[],"type":null,)"
              R"("valid":true,"archived":false,"icon":null,"icon_color":null,"updated":null,)"
              R"("mtime":"2025-03-04T10:11:12.345Z","synced":false,"conflicted":false,)"
              R"("collection_id":null,"collection_name":null,"owner_doc":null}])");
    const auto links = answer("list_linkables", {{"projectId", kA}});
    EXPECT_EQ(paths(links), (V{"a.md", "b.md", "people/ann.md"}));
    EXPECT_EQ(links[2]["collection_id"], coll);
    EXPECT_EQ(links[2]["collection_name"], "People");
    EXPECT_EQ(answer("list_docs", {{"projectId", "aaaaaaaa-0000-4000-8000-00000000ffff"}}),
              json::array());
    EXPECT_FALSE(call(app, "list_docs", R"({"projectId":"nope"})").ok);
}

TEST_F(DocLists, LinkablesAcrossPutTheCurrentSpaceFirst) {
    seed.space(kA, "alpha");
    seed.space(kB, "beta");
    seed.space(kLost, "lost", true);
    seed.space("aaaaaaaa-0000-4000-8000-0000000000d4", "empty");
    seed.page(kA, "A1", "a.md");
    seed.page(kB, "B1", "b.md");
    seed.page(kLost, "L1", "l.md");
    auto order = [&](const char* current) {
        V out;
        for (const auto& g : answer("list_linkables_across", {{"projectId", current}}))
            out.push_back(g["project_name"]);
        return out;
    };
    EXPECT_EQ(order(kB), (V{"beta", "alpha"}));
    EXPECT_EQ(order(kA), (V{"alpha", "beta"}));
    EXPECT_EQ(order(kLost), (V{"alpha", "beta"}));
    EXPECT_EQ(answer("list_linkables_across", {{"projectId", kA}})[0].dump().substr(0, 70),
              R"({"project_id":"aaaaaaaa-0000-4000-8000-0000000000a1","project_name":"a)");
}

TEST_F(DocLists, BodySearchRanksTiesByPathAndStopsAt200) {
    seed.space(kA, "alpha");
    const auto coll = seed.collection(kA, "c", "C");
    seed.page(kA, "R1", "one.md", "zebra zebra zebra apple");
    seed.page(kA, "R2", "b-two.md", "zebra apple pear");
    seed.page(kA, "R3", "a-three.md", "zebra apple pear");
    seed.page(kA, "R4", "four.md", "Olá mundo, documento em português");
    seed.page(kA, "R5", "member.md", "zebra", "", coll);
    seed.page(kA, "R6", "nobody.md");
    EXPECT_EQ(answer("search_doc_bodies", {{"projectId", kA}, {"query", "zebra"}}),
              json(V{"one.md", "a-three.md", "b-two.md"}));
    EXPECT_EQ(answer("search_doc_bodies", {{"projectId", kA}, {"query", "\"apple pear\""}}),
              json(V{"a-three.md", "b-two.md"}));
    EXPECT_EQ(answer("search_doc_bodies", {{"projectId", kA}, {"query", "zebra -pear"}}),
              json(V{"one.md"}));
    EXPECT_EQ(answer("search_doc_bodies", {{"projectId", kA}, {"query", "MUNDO português"}}),
              json(V{"four.md"}));
    // Only a negation: every body without the word (a page with no body has nothing to search).
    EXPECT_EQ(answer("search_doc_bodies", {{"projectId", kA}, {"query", "-zebra"}}),
              json(V{"four.md"}));
    // A blank query never reaches the database (a closed pool would fail it).
    EXPECT_EQ(answer("search_doc_bodies", {{"projectId", kA}, {"query", " \t\n\u3000"}}),
              json::array());
    EXPECT_FALSE(call(app, "search_doc_bodies", json{{"projectId", kA}, {"query", 5}}.dump()).ok);

    for (int i = 0; i < 250; ++i) {
        char path[32];
        std::snprintf(path, sizeof path, "many/%03d.md", i);
        seed.page(kA, "N" + std::to_string(i), path, "common words here");
    }
    const auto many = answer("search_doc_bodies", {{"projectId", kA}, {"query", "common"}});
    ASSERT_EQ(many.size(), 200u);
    EXPECT_EQ(many[0], "many/000.md");
    EXPECT_EQ(many[199], "many/199.md");
}

TEST_F(DocLists, BacklinksOwnSpaceFirstThenBodyBeforePropertyLinks) {
    seed.space(kA, "alpha");
    seed.space(kB, "beta");
    seed.space(kLost, "lost", true);
    seed.page(kA, "T", "target.md", "", "Target");
    seed.page(kA, "S1", "z-src.md", "", "Src");
    seed.page(kB, "S2", "other.md");
    seed.page(kLost, "S3", "gone.md");
    seed.link(kB, "S2", "T", "from beta", "", kA);
    seed.link(kA, "S1", "T", "related: [[T]]", "related");
    seed.link(kA, "S1", "T", "see [[T]]");
    seed.link(kA, "T", "T", "self [[T]]");
    seed.link(kB, "S2", "T", "beta's own T");  // points into beta, not alpha
    seed.link(kLost, "S3", "T", "lost", "", kA);
    seed.link(kA, "GONE", "T", "no page row");
    const auto rows = answer("list_backlinks", {{"projectId", kA}, {"docId", "T"}});
    V got;
    for (const auto& r : rows) got.push_back(r["context"].get<std::string>());
    EXPECT_EQ(got, (V{"self [[T]]", "see [[T]]", "related: [[T]]", "from beta"}));
    EXPECT_EQ(rows[1].dump(),
              R"({"src_doc_id":"S1","src_title":"Src","rel_path":"z-src.md",)"
              R"("project_id":"aaaaaaaa-0000-4000-8000-0000000000a1","project_name":"alpha",)"
              R"("context":"see [[T]]","prop_key":null})");
    EXPECT_EQ(answer("list_backlinks", {{"projectId", kA}, {"docId", "none"}}), json::array());
    EXPECT_FALSE(call(app, "list_backlinks", json{{"projectId", kA}}.dump()).ok);
}

TEST_F(DocLists, FolderAppearanceWalksFoldersAndLinksButNotGitOrLoops) {
    seed.space(kA, "alpha");
    const fs::path space = root / "alpha";
    auto meta = [&](const fs::path& dir, const std::string& text) {
        fs::create_directories(dir);
        std::ofstream(dir / ".folder.yaml") << text;
    };
    meta(space / "notes", "icon: book\npath: elsewhere\nextra: 1\n");
    meta(space / "notes" / "2024", "icon_color: red\narchived: true\n");
    meta(space / ".git" / "x", "icon: no\n");
    meta(space / ".github", "icon: gh\n");
    meta(space / "bad", "icon: [unclosed\n");
    meta(root / "outside", "icon: out\n");
    fs::create_directory_symlink(root / "outside", space / "linked");
    fs::create_directory_symlink(space, space / "notes" / "loop");
    fs::create_directory_symlink(root / "missing", space / "broken");
    std::ofstream(space / "file.md") << "x";

    const auto rows = answer("list_folder_appearance", {{"projectId", kA}});
    std::map<std::string, std::string> by_path;
    for (const auto& r : rows) by_path[r["path"]] = r.dump();
    EXPECT_EQ(rows.size(), 4u) << rows.dump();
    EXPECT_EQ(by_path["notes"],
              R"({"path":"notes","icon":"book","icon_color":null,"archived":null})");
    EXPECT_EQ(by_path["notes/2024"],
              R"({"path":"notes/2024","icon":null,"icon_color":"red","archived":true})");
    EXPECT_TRUE(by_path.count(".github"));
    EXPECT_TRUE(by_path.count("linked"));
    // A parent is listed before the folders found inside it.
    V order = paths(rows, "path");
    EXPECT_LT(std::find(order.begin(), order.end(), "notes"),
              std::find(order.begin(), order.end(), "notes/2024"));
    EXPECT_FALSE(call(app, "list_folder_appearance",
                      json{{"projectId", "aaaaaaaa-0000-4000-8000-00000000ffff"}}.dump())
                     .ok);
}

}  // namespace
