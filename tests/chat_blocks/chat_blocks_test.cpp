// The chat block vocabulary: the ten kinds, their text form in byte order and the property text.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "chat_blocks/chat_blocks.hpp"

namespace halvo::chat_blocks {
namespace {

TEST(ChatBlocks, TextFormInByteOrder) {
    EXPECT_EQ(chat_block_vocabulary()["fence"], "kaddis-ui");
    EXPECT_EQ(chat_block_vocabulary()["blocks"].size(), 10u);
    EXPECT_EQ(
        chat_block_lines(),
        "- ActionButton: { label: string, prompt: string } - Button. Clicking it sends `prompt` as "
        "the user's next message\n"
        "- Actions: {  } - Row of ActionButton blocks, placed last [accepts children]\n"
        "- Callout: { body: string, title?: string, variant: \"info\" | \"success\" | \"warning\" "
        "| "
        "\"danger\" } - Highlighted note\n"
        "- Card: { title?: string } - Container that groups related blocks under an optional title "
        "[accepts children]\n"
        "- Chart: { kind: \"bar\" | \"line\" | \"pie\", labels: Array<string>, series: Array<{ "
        "name: string, values: Array<number> }>, title?: string } - Chart. Each series has one "
        "number per label\n"
        "- CollectionView: { collection: string, filters?: object, view: \"table\" | \"kanban\" | "
        "\"gallery\" } - Live view of a project collection, by path. Prefer it over Table for data "
        "that lives in a collection. `filters` uses a collection view's filter syntax\n"
        "- DocPreview: { doc: string, title?: string } - A project doc shown rendered, by path or "
        "title. Use it instead of pasting the doc's text\n"
        "- Metric: { delta?: string, label: string, trend?: \"up\" | \"down\" | \"flat\", value: "
        "string } - One headline number with an optional change versus the previous period\n"
        "- Row: {  } - Lays children side by side. Use for 2 to 4 Metric blocks [accepts "
        "children]\n"
        "- Table: { columns: Array<string>, rows: Array<Array<string>> } - Small table. Every row "
        "has one string per column\n");
}

TEST(ChatBlocks, PropertyText) {
    using nlohmann::json;
    EXPECT_EQ(chat_block_prop_text("trend", json{{"enum", {"up", 3, "down"}}, {"optional", true}}),
              R"(trend?: "up" | "down")");
    EXPECT_EQ(chat_block_prop_text("x", json::object()), "x: string");
    EXPECT_EQ(chat_block_prop_text("x", json{{"optional", "yes"}, {"type", "number"}}),
              "x: number");
}

}  // namespace
}  // namespace halvo::chat_blocks
