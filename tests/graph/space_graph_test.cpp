// The Space summary graph: nuclei and their names, entity keys and confidence, memberships from
// locations and links, and the pages that count nowhere.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "graph/space_graph.hpp"

namespace halvo::graph {
namespace {

using records::KnowledgePageRow;

KnowledgePageRow page(std::string id, std::string path, std::optional<std::string> title,
                      std::optional<std::string> type,
                      nlohmann::json props = nlohmann::json::object()) {
    return {id, path, title, type, props};
}

std::string edges_of(const records::SpaceGraph& g) {
    std::string out;
    for (const auto& e : g.edges) out += e.entity + ">" + e.nucleus + ":" + e.confidence + " ";
    return out;
}

TEST(SpaceGraph, SameNamedPeopleInTwoFoldersAreOneInferredEntity) {
    std::vector<KnowledgePageRow> pages{
        page("P2", "alpha/ana.md", "Ana", "person"),
        page("P1", "beta-team/ana.md", "  ANA ", "person"),
        page("N", "beta-team/note.md", "Note", {}),
        page("X", "_drafts/x.md", "Ana", "person"),
        page("R", "crm/records/r.md", "Ana", "person"),
        page("C", "alpha/Person.md", "C", "Person"),
    };
    auto g = build_space_graph(pages, {}, {}, {"crm"}, "Space");
    ASSERT_EQ(g.entities.size(), 1u);
    EXPECT_EQ(rec::write(g.entities[0]),
              R"({"id":"P1","title":"  ANA ","kind":"person","confidence":"inferred",)"
              R"("docIds":["P1","P2"]})");
    EXPECT_EQ(edges_of(g), "P1>alpha:inferred P1>beta-team:inferred ");
    // A link from the second folder makes that folder's membership extracted.
    g = build_space_graph(pages, {{"N", "P2"}, {"X", "P2"}}, {}, {"crm"}, "Space");
    EXPECT_EQ(edges_of(g), "P1>alpha:inferred P1>beta-team:extracted ");
    std::string nuclei;
    for (const auto& n : g.nuclei) nuclei += rec::write(n);
    EXPECT_EQ(nuclei, R"({"id":"alpha","name":"alpha","uid":"alpha","docCount":2})"
                      R"({"id":"beta-team","name":"beta team","uid":"beta-team","docCount":2})");
}

TEST(SpaceGraph, IdentityKeysHomeFoldersAndTheRoot) {
    std::vector<KnowledgePageRow> pages{
        page("A", "one/a.md", "Ana", "person", {{"email", "Ana@X.io"}}),
        page("B", "two/b.md", "Someone", "person", {{"email", "ana@x.io "}}),
        page("C", "two/c.md", "Cy", "person", {{"email", "  "}, {"member", "U1"}}),
        page("D", "d.md", "Decide", "decision"),
    };
    auto g = build_space_graph(pages, {}, {{"two", "Project Two", "01UID"}}, {}, "My Space");
    ASSERT_EQ(g.entities.size(), 3u);
    EXPECT_EQ(g.entities[0].title, "Cy");
    EXPECT_EQ(g.entities[1].title, "Decide");
    EXPECT_EQ(g.entities[2].confidence, "extracted");
    EXPECT_EQ(g.entities[2].doc_ids, (std::vector<std::string>{"A", "B"}));
    std::string nuclei;
    for (const auto& n : g.nuclei) nuclei += n.id + "|" + n.name + "|" + n.uid + " ";
    EXPECT_EQ(nuclei, "|My Space|space:My Space two|Project Two|agent:01UID one|one|one ");
    // Without an entity document at the root, the root nucleus goes.
    pages.pop_back();
    pages.push_back(page("N", "n.md", "Note", {}));
    g = build_space_graph(pages, {}, {}, {}, "My Space");
    EXPECT_EQ(g.nuclei.front().id, "one");
}

}  // namespace
}  // namespace halvo::graph
