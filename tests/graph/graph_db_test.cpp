// graph_project through the dispatcher on a generated Space: nodes, collection nodes, link and
// claim edges, and what is left out.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>

#include <nlohmann/json.hpp>

#include "db/app_state.hpp"
#include "dispatch/context_helpers.hpp"
#include "dispatch/invoke_helpers.hpp"
#include "graph/commands.hpp"
#include "space_seed.hpp"
#include "support/local_index_fixture.hpp"

using namespace halvo;
using dispatch::testing::call;
using graph::testing::kA;
using graph::testing::kB;
using json = nlohmann::ordered_json;
namespace fs = std::filesystem;

namespace {

class GraphProject : public test::LocalIndexFixture {
  protected:
    void SetUp() override {
        LocalIndexFixture::SetUp();
        root = fs::temp_directory_path() /
               ("halvo-graphp-" + name_ + "-" + std::to_string(::getpid()));
        fs::remove_all(root);
        fs::create_directories(root / "alpha");
        seed.workspace(root.string());
        seed.space(kA, "alpha");
        seed.space(kB, "beta");
        auto state = std::make_shared<db::AppState>(db::AppState{pool()});
        app = dispatch::testing::make_app(dispatch::testing::handler_of(&graph::register_commands),
                                          {}, dispatch::testing::context_with(state));
    }
    void TearDown() override {
        fs::remove_all(root);
        LocalIndexFixture::TearDown();
    }
    void file(const std::string& rel, const std::string& text) {
        fs::create_directories((root / "alpha" / rel).parent_path());
        std::ofstream(root / "alpha" / rel) << text;
    }
    json graph() {
        auto a = call(app, "graph_project", json{{"projectId", kA}}.dump());
        EXPECT_TRUE(a.ok) << a.body;
        return a.ok ? json::parse(a.body) : json();
    }
    std::vector<std::string> edges(const json& g) {
        std::vector<std::string> out;
        for (const auto& e : g["edges"])
            out.push_back(e["src"].get<std::string>() + ">" + e["dst"].get<std::string>() + ":" +
                          e["kind"].get<std::string>());
        std::sort(out.begin(), out.end());
        return out;
    }
    fs::path root;
    graph::testing::Seed seed{pool()};
    shell::AppHandle app;
};

using V = std::vector<std::string>;

TEST_F(GraphProject, EmptySpace) {
    EXPECT_EQ(call(app, "graph_project", json{{"projectId", kA}}.dump()).body,
              R"({"nodes":[],"edges":[],"truncated":false})");
}

TEST_F(GraphProject, NodesEdgesCollectionsAndClaims) {
    const auto coll = seed.collection(kA, "crm", "CRM");
    const auto empty_coll = seed.collection(kA, "old", "Old");
    seed.page(kA, "A", "notes/deep/a.md", "", "Alpha");
    seed.page(kA, "B", "b.md");
    seed.page(kA, "P", "people/ana.md", "", "Ana Lima");
    seed.page(kA, "K", "Knowledge/Decisions.md", "", "Decisions");
    seed.page(kA, "K2", "proj/Knowledge/sub/more.md", "", "More");
    seed.page(kA, "M1", "crm/records/m1.md", "", "m1");
    seed.page(kA, "M2", "x.md", "", "m2", coll);
    seed.page(kA, "O1", "old/records/o.md", "", "o");
    seed.page(kA, "ARCH", "arch.md");
    seed.page(kB, "X", "x.md");
    pool().execute("update pages set type = 'person', aliases = '{Ana.Lima}' where doc_id = 'P'");
    pool().execute("update pages set archived = true where doc_id = 'O1' or doc_id = 'ARCH'");
    pool().execute("update pages set icon_color = 'red' where doc_id = 'A'");
    seed.link(kA, "A", "B", "[[B]]");
    seed.link(kA, "A", "B", "[[B]] again");
    seed.link(kA, "A", "B", "owner: [[B]]", "owner");
    seed.link(kA, "A", "A", "self");
    seed.link(kA, "M1", "M2", "member to member");
    seed.link(kA, "M1", "B", "member out");
    seed.link(kA, "B", "ARCH", "to archived");
    seed.link(kA, "B", "X", "to beta", "", kB);
    file("Knowledge/Decisions.md", "# D\n- [2025-01-02] @Ana.Lima (high): x\r\n");
    file("proj/Knowledge/sub/more.md", "  - ~~[2025-01-02] @ana (low): y~~\n");
    file("people/ana.md", "- [2025-01-02] @ana (low): own\n");
    file("a/b/Knowledge/deep.md", "- [2025-01-02] @ana (low): too deep\n");
    fs::create_directory_symlink(root / "alpha" / "Knowledge",
                                 root / "alpha" / "Knowledge" / "loop");

    const auto g = graph();
    EXPECT_FALSE(g["truncated"]);
    std::map<std::string, json> by_id;
    for (const auto& n : g["nodes"]) by_id[n["id"]] = n;
    V ids;
    for (const auto& [id, n] : by_id) ids.push_back(id);
    EXPECT_EQ(ids, (V{"A", "B", "K", "K2", "P", "collection:" + coll}));
    (void)empty_coll;
    EXPECT_EQ(g["nodes"].back()["id"], "collection:" + coll);  // collection nodes come last
    EXPECT_EQ(by_id["A"].dump(),
              R"({"id":"A","title":"Alpha","kind":"doc","iconColor":"red","degree":2,)"
              R"("folder":"notes","relPath":"notes/deep/a.md","agentAsset":false,)"
              R"("projectId":"aaaaaaaa-0000-4000-8000-0000000000a1"})");
    EXPECT_EQ(by_id["P"]["kind"], "person");
    EXPECT_EQ(by_id["collection:" + coll]["kind"], "collection");
    EXPECT_EQ(by_id["collection:" + coll]["title"], "CRM");
    EXPECT_EQ(by_id["collection:" + coll]["relPath"], "crm");
    EXPECT_EQ(by_id["B"]["title"], "");
    const std::string c = "collection:" + coll;
    EXPECT_EQ(edges(g),
              (V{"A>B:body", "A>B:prop", "P>K2:claim_author", "P>K:claim_author", c + ">B:body"}));
}

TEST_F(GraphProject, AllSpacesWithCrossEdges) {
    const auto coll = seed.collection(kB, "crm", "CRM");
    seed.page(kA, "A", "a.md");
    seed.page(kA, "A2", "a2.md");
    seed.page(kB, "R", "crm/records/r.md");
    seed.page(kB, "B", "b.md");
    seed.link(kA, "A", "A2", "in alpha");
    seed.link(kA, "A", "R", "to a record", "", kB);
    seed.link(kA, "A2", "B", "prop", "rel", kB);
    auto all = [&](json ids) {
        auto a = call(app, "graph_all", json{{"projectIds", ids}}.dump());
        EXPECT_TRUE(a.ok) << a.body;
        return json::parse(a.body);
    };
    EXPECT_EQ(all(json::array()).dump(), R"({"nodes":[],"edges":[],"truncated":false})");
    EXPECT_EQ(all(json::array({kA})), graph());
    const auto g = all(json::array({kA, kB}));
    EXPECT_EQ(edges(g), (V{"A2>B:prop", "A>A2:body", "A>collection:" + coll + ":body"}));
    for (const auto& e : g["edges"]) EXPECT_EQ(e["cross"], e["src"] != "A" || e["dst"] != "A2");
    EXPECT_EQ(g["nodes"].size(), 4u);
    EXPECT_FALSE(call(app, "graph_all", R"({"projectIds":["x"]})").ok);
}

TEST_F(GraphProject, SpaceSummary) {
    seed.page(kA, "P", "team/ana.md", "", "Ana");
    seed.page(kA, "N", "notes/n.md", "", "N");
    pool().execute("update pages set type = 'person' where doc_id = 'P'");
    seed.link(kA, "N", "P", "[[Ana]]");
    const auto a = call(app, "graph_space", json{{"projectId", kA}}.dump());
    EXPECT_EQ(a.body,
              R"({"nuclei":[{"id":"notes","name":"notes","uid":"notes","docCount":1},)"
              R"({"id":"team","name":"team","uid":"team","docCount":1}],)"
              R"("entities":[{"id":"P","title":"Ana","kind":"person","confidence":"extracted",)"
              R"("docIds":["P"]}],"edges":[{"entity":"P","nucleus":"notes","confidence":)"
              R"("extracted"},{"entity":"P","nucleus":"team","confidence":"extracted"}]})");
    EXPECT_FALSE(
        call(app, "graph_space", json{{"projectId", "aaaaaaaa-0000-4000-8000-00000000ffff"}}.dump())
            .ok);
}

}  // namespace
