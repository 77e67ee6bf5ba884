// The front matter reader: the split, the record's rules of kinds, the value tree, appearance
// fields, the prose-block check and twin documents.
#include <gtest/gtest.h>

#include "vault/front_matter.hpp"

namespace halvo::vault {
namespace {

using nlohmann::json;

TEST(FrontMatter, Split) {
    struct Case {
        std::string text;
        std::optional<std::string> front;
        std::string body;
    };
    const Case cases[] = {
        {"---\nid: a\n---\nbody\n", "id: a\n", "body"},
        {"\xEF\xBB\xBF---\nid: a\n---\nb", "id: a\n", "b"},
        {"\xEF\xBB\xBFplain", std::nullopt, "plain"},
        {"--- \nid: a\n---\nb", std::nullopt, "--- \nid: a\n---\nb"},
        {"----\nid: a\n---\nb", std::nullopt, "----\nid: a\n---\nb"},
        {"\n---\nid: a\n---\nb", std::nullopt, "\n---\nid: a\n---\nb"},
        {"---\nid: a\n", std::nullopt, "---\nid: a\n"},
        {"---", std::nullopt, "---"},
        {"---\n---\n", "", ""},
        {"---\r\nid: a\r\n---\r\nl1\r\nl2\r\n", "id: a\n", "l1\nl2"},
        {"---\nid: a\n---\n\n\n  \nx", "id: a\n", "  \nx"},
        {"", std::nullopt, ""},
    };
    for (const auto& c : cases) {
        auto s = split_front_matter(c.text);
        EXPECT_EQ(s.front, c.front) << c.text;
        EXPECT_EQ(s.body, c.body) << c.text;
    }
}

TEST(FrontMatter, RecordRules) {
    auto fm = parse_front_matter(
        "---\nid: 01J\ntitle: 2024-05-01\ntype: 12\naliases: [a, 7, ~]\narchived: TRUE\n"
        "icon: ''\nTitle: ignored\n---\n");
    ASSERT_TRUE(fm);
    EXPECT_EQ(fm->id, "01J");
    EXPECT_EQ(fm->title, "2024-05-01");
    EXPECT_EQ(fm->type, "12");
    EXPECT_EQ(fm->aliases, (std::vector<std::string>{"a", "7", "~"}));
    EXPECT_EQ(fm->archived, true);
    EXPECT_EQ(fm->icon, "");
    auto empty = parse_front_matter("---\naliases:\narchived:\ntitle: ~\n---\n");
    ASSERT_TRUE(empty);
    EXPECT_TRUE(empty->aliases.empty());
    EXPECT_FALSE(empty->archived);
    EXPECT_FALSE(empty->title);
    EXPECT_TRUE(parse_front_matter("---\n---\n"));
    EXPECT_TRUE(parse_front_matter("---\n# only a comment\n---\n"));
    for (const char* unreadable :
         {"---\ntitle: [a]\n---\n", "---\naliases: one\n---\n", "---\naliases: ~\n---\n",
          "---\naliases: null\n---\n", "---\naliases: [[a]]\n---\n", "---\narchived: yes\n---\n",
          "---\narchived: 'true'\n---\n", "---\narchived: 1\n---\n",
          "---\ntitle: a\ntitle: b\n---\n", "---\n- a\n---\n", "---\nplain\n---\n",
          "---\nid: [\n---\n", "---\na: 1\n...\nb: 2\n---\n"})
        EXPECT_FALSE(parse_front_matter(unreadable)) << unreadable;
    EXPECT_FALSE(parse_front_matter("no front matter"));
}

TEST(FrontMatter, HostileYamlIsUnreadableNotAHang) {
    // An alias bomb: nine levels of nine-fold references.
    std::string bomb = "---\na0: &a0 [x, x, x, x, x, x, x, x, x]\n";
    for (int i = 1; i < 10; ++i) {
        bomb += "a" + std::to_string(i) + ": &a" + std::to_string(i) + " [";
        for (int j = 0; j < 9; ++j)
            bomb += std::string(j ? ", " : "") + "*a" + std::to_string(i - 1);
        bomb += "]\n";
    }
    bomb += "id: x\n---\n";
    EXPECT_FALSE(parse_front_matter(bomb));
    EXPECT_FALSE(front_matter_mapping(bomb));
    const std::string deep =
        "---\nid: x\nk: " + std::string(5000, '[') + std::string(5000, ']') + "\n---\n";
    EXPECT_FALSE(parse_front_matter(deep));
    EXPECT_FALSE(front_matter_mapping(deep));
}

TEST(FrontMatter, NulFromEscapesIsRemoved) {
    auto fm = parse_front_matter("---\nid: \"a\\0b\"\ntitle: \"t\\0\"\n---\n");
    ASSERT_TRUE(fm);
    EXPECT_EQ(fm->id, "ab");
    EXPECT_EQ(fm->title, "t");
    auto tree = front_matter_mapping("---\n\"k\\0ey\": \"v\\0al\"\nl: [\"\\0\"]\n---\n");
    ASSERT_TRUE(tree);
    EXPECT_EQ(*tree, json({{"key", "val"}, {"l", {""}}}));
}

TEST(FrontMatter, ValueTreeAndAppearance) {
    auto tree = front_matter_mapping(
        "---\nzeta: 1\nalpha: 1.0\nq: '1'\nb: True\nn: ~\nf: .inf\ntitle: '  Word  '\n"
        "icon: 5\nprops: [x]\nstatus: open\n---\n");
    ASSERT_TRUE(tree);
    EXPECT_EQ(tree->begin().key(), "alpha");  // keys in byte order
    EXPECT_TRUE((*tree)["zeta"].is_number_integer());
    EXPECT_TRUE((*tree)["alpha"].is_number_float());
    EXPECT_TRUE((*tree)["q"].is_string());
    EXPECT_TRUE((*tree)["f"].is_null());
    auto a = read_appearance_fields(*tree);
    EXPECT_EQ(a.title, "Word");
    EXPECT_FALSE(a.icon);
    EXPECT_EQ(a.property_values, json({{"zeta", 1},
                                       {"alpha", 1.0},
                                       {"q", "1"},
                                       {"b", true},
                                       {"n", nullptr},
                                       {"f", nullptr},
                                       {"status", "open"}}));
    auto list = front_matter_mapping("---\n- a\n---\n");
    ASSERT_TRUE(list);
    EXPECT_TRUE(list->is_array());
    auto none = read_appearance_fields(*list);
    EXPECT_FALSE(none.title);
    EXPECT_EQ(none.property_values, json::object());
    EXPECT_FALSE(json_equal_strict(json(1), json(1.0)));
    EXPECT_TRUE(json_equal_strict(json({{"a", 1}}), json::parse(R"({"a":1})")));
    EXPECT_FALSE(json_equal_strict(json(1), json("1")));
    auto [props, properties] =
        doc_properties("---\nid: x\ncreated: c\nprops: [p]\nstatus: s\n---\n");
    EXPECT_EQ(props, json({"p"}));
    EXPECT_EQ(properties, json({{"status", "s"}}));
}

TEST(FrontMatter, ProseBlocks) {
    auto msgs = [](const std::string& text) {
        std::vector<std::string> out;
        for (const auto& e : validate_page_blocks(text).validation_errors)
            out.push_back(std::to_string(e["block"].get<int>()) + ":" +
                          e["message"].get<std::string>());
        return out;
    };
    EXPECT_TRUE(validate_page_blocks("no blocks").valid);
    EXPECT_TRUE(validate_page_blocks("```halvo\ntype: callout\n").valid);  // never closed
    EXPECT_EQ(msgs("```halvo\n```\n"), std::vector<std::string>{"0:block is not an object"});
    EXPECT_TRUE(msgs("  ```halvo\ntype: x\n```\n").empty());
    EXPECT_EQ(msgs("```halvo  \ntype: x\n```\n"),
              std::vector<std::string>{"0:unknown block type: x"});
    EXPECT_TRUE(msgs("```halvo x\ntype: x\n```\n").empty());
    EXPECT_EQ(msgs("```halvo\ntype: callout\n```\n"),
              (std::vector<std::string>{"0:missing required field: variant",
                                        "0:missing required field: body"}));
    auto broken =
        validate_page_blocks("```halvo\na: [\n```\n```halvo\ntype: toggle\nsummary: s\n```\n");
    EXPECT_FALSE(broken.valid);
    ASSERT_EQ(broken.validation_errors.size(), 1u);
    EXPECT_EQ(broken.validation_errors[0]["block"], 0);
    EXPECT_EQ(broken.validation_errors[0]["message"].get<std::string>().rfind("invalid YAML: ", 0),
              0u);
    EXPECT_EQ(msgs("```halvo\ntype: callout\nvariant: info\nbody: b\ncolour: red\n```\n"),
              std::vector<std::string>{"0:field not allowed: colour"});
    EXPECT_EQ(
        msgs("```halvo\ntype: callout\nvariant: loud\nbody: 3\n```\n"),
        (std::vector<std::string>{"0:body: expected type string", "0:variant: value not in enum"}));
    EXPECT_EQ(validate_block(json({{"type", 5}})),
              std::vector<std::string>{"block without `type`"});
}

TEST(FrontMatter, TwinDocuments) {
    const std::string a = "---\nid: 01B\ntitle: T\nk: v\n---\nbody\n";
    const std::string b = "---\ntitle: 'T'\nid: 01A\nk: v\n---\nbody\n";
    EXPECT_EQ(choose_twin_document(std::nullopt, a, b), b);
    EXPECT_EQ(choose_twin_document(std::nullopt, b, a), b);
    EXPECT_EQ(choose_twin_document(std::string("---\ntitle: T\n---\n"), a, b), b);
    EXPECT_FALSE(choose_twin_document(std::string("---\nid: 01C\n---\n"), a, b));
    EXPECT_FALSE(
        choose_twin_document(std::nullopt, a, "---\nid: 01A\ntitle: T\nk: v\n---\nbody \n"));
    EXPECT_FALSE(
        choose_twin_document(std::nullopt, "---\nid: 1\nn: 5\n---\n", "---\nid: 2\nn: '5'\n---\n"));
    EXPECT_FALSE(
        choose_twin_document(std::nullopt, a, "---\nid: 01A\ntitle: U\nk: v\n---\nbody\n"));
    EXPECT_FALSE(choose_twin_document(std::nullopt, a, "no front matter"));
    const std::string c = "---\nid: 01B\ntitle: \"T\"\nk: v\n---\nbody\n";
    EXPECT_EQ(choose_twin_document(std::nullopt, a, c), a);  // equal ids: first
}

}  // namespace
}  // namespace halvo::vault
