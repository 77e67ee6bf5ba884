// The project graph's pure parts: claim lines, top folders, agent assets, collection membership,
// the person index and the finishing step with its node limit.
#include <gtest/gtest.h>

#include "graph/project_graph.hpp"

namespace halvo::graph {
namespace {

using records::GraphCollectionRow;
using records::GraphEdge;
using records::GraphNode;
using records::GraphPageRow;

TEST(ProjectGraph, ClaimLines) {
    struct Case {
        const char* line;
        std::optional<std::string> handle;
    };
    const Case cases[] = {
        {"- [2025-01-02] @Ana.Lima (high): said — [src]", "Ana.Lima"},
        {"   - ~~[2025-01-02] @ana-lima (low): old~~", "ana-lima"},
        {"-[2025-01-02]@ana", "ana"},
        {"\xE3\x80\x80- [2025-01-02] @Jo\xC3\xA3o", "Jo\xC3\xA3o"},  // ideographic space, ã
        {"* [2025-01-02] @ana", std::nullopt},
        {"- [2025-1-02] @ana", std::nullopt},
        {"- [2025-01-2] @ana", std::nullopt},
        {"- [2025-01-02]~~ @ana", std::nullopt},
        {"- 2025-01-02 @ana", std::nullopt},
        {"- [2025-01-02] ana", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(claim_author(c.line), c.handle) << c.line;
}

TEST(ProjectGraph, FoldersAndAgentAssets) {
    EXPECT_EQ(top_folder("a/b/c.md"), "a");
    EXPECT_EQ(top_folder("c.md"), "");
    EXPECT_EQ(top_folder("/a/c.md"), "");
    EXPECT_TRUE(is_agent_asset("Agent Assets/x.md"));
    EXPECT_TRUE(is_agent_asset("p/q/Agent Assets/x.md"));
    EXPECT_FALSE(is_agent_asset("Agent Assets 2/x.md"));
    EXPECT_FALSE(is_agent_asset("agent assets/x.md"));
}

TEST(ProjectGraph, MembershipByIdOrByRecordsFolder) {
    const Uuid c1 = Uuid::parse("11111111-0000-4000-8000-000000000001").value();
    const Uuid c2 = Uuid::parse("11111111-0000-4000-8000-000000000002").value();
    const Uuid c3 = Uuid::parse("11111111-0000-4000-8000-000000000003").value();
    std::vector<GraphCollectionRow> colls{{c1, "crm", "CRM"}, {c2, "crm/sub", "Sub"}};
    std::vector<GraphPageRow> pages{{"a", "crm/records/x.md", {}, {}, {}, {}, {}},
                                    {"b", "crm/sub/records/y.md", {}, {}, {}, {}, {}},
                                    {"c", "crm/records", {}, {}, {}, {}, {}},
                                    {"d", "crm/Records/z.md", {}, {}, {}, {}, {}},
                                    {"e", "anywhere.md", {}, {}, {}, {}, c3}};
    const auto m = collection_membership(pages, colls);
    EXPECT_EQ(m.size(), 3u);
    EXPECT_EQ(m.at("a"), c1);
    EXPECT_EQ(m.at("b"), c2);
    EXPECT_EQ(m.at("e"), c3);
}

TEST(ProjectGraph, PersonIndexKeepsTheFirstPage) {
    std::vector<GraphPageRow> pages{
        {"p1", "a.md", "Ana Lima", "person", {}, {"AL", "x"}, {}},
        {"p2", "b.md", "Ana Souza", "person", {}, {}, {}},
        {"p3", "c.md", "Bo", "concept", {}, {}, {}},
    };
    const auto idx = person_index(pages);
    EXPECT_EQ(idx.at("ana lima"), "p1");
    EXPECT_EQ(idx.at("ana"), "p1");
    EXPECT_EQ(idx.at("al"), "p1");
    EXPECT_EQ(idx.at("ana souza"), "p2");
    EXPECT_FALSE(idx.count("x"));
    EXPECT_FALSE(idx.count("bo"));
}

GraphNode node(std::string id, std::string title = "") {
    return {id, title, "doc", std::nullopt, 0, "", id + ".md", false, "s"};
}
GraphEdge edge(std::string s, std::string d, std::string kind = "body",
               std::optional<std::string> label = {}) {
    return {s, d, kind, label, "", false};
}

TEST(ProjectGraph, FinishDropsDanglingAndDuplicateEdgesAndCountsDegrees) {
    auto g = finish_graph(
        {node("a"), node("b")},
        {edge("a", "b"), edge("a", "b"), edge("a", "b", "prop", "owner"), edge("a", "gone")}, 2000);
    ASSERT_EQ(g.edges.size(), 2u);
    EXPECT_EQ(g.nodes[0].degree, 2);
    EXPECT_EQ(rec::write(g.edges[1]),
              R"({"src":"a","dst":"b","kind":"prop","label":"owner","confidence":"extracted",)"
              R"("cross":false})");
    EXPECT_EQ(rec::write(finish_graph({}, {}, 2000)),
              R"({"nodes":[],"edges":[],"truncated":false})");
}

TEST(ProjectGraph, NodeLimit) {
    std::vector<GraphNode> nodes;
    for (int i = 0; i < 4; ++i)
        nodes.push_back(node("n" + std::to_string(i), "t" + std::to_string(i)));
    auto exactly = finish_graph(nodes, {edge("n3", "n0")}, 4);
    EXPECT_FALSE(exactly.truncated);
    EXPECT_EQ(exactly.nodes[0].id, "n0");
    // Over the limit: sorted by degree, then title; the least connected with the greatest title
    // goes, with its edges, while degrees are not recounted.
    auto cut = finish_graph(nodes, {edge("n3", "n0"), edge("n2", "n1"), edge("n1", "n3")}, 3);
    EXPECT_TRUE(cut.truncated);
    std::string order;
    for (const auto& n : cut.nodes) order += n.id + ",";
    EXPECT_EQ(order, "n1,n3,n0,");
    EXPECT_EQ(cut.edges.size(), 2u);
    EXPECT_EQ(cut.nodes[0].degree, 2);
}

}  // namespace
}  // namespace halvo::graph
