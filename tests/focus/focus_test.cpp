// Focus snapshots: reading, section scoping and the context text given to agents.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "core/error.hpp"
#include "focus/focus.hpp"

using namespace halvo::focus;

namespace {
FocusSnapshot snap(const char* json) {
    return halvo::rec::read<FocusSnapshot>(json);
}
}  // namespace

TEST(FocusSnapshot, ReadsCamelCaseKeysWithAbsentAndNullAsNone) {
    auto s = snap(R"({"section":"wiki","docRelPath":"a/b.md","docTitle":null,"unknown":1})");
    EXPECT_EQ(s.section, "wiki");
    EXPECT_EQ(s.doc_rel_path, "a/b.md");
    EXPECT_EQ(s.doc_title, std::nullopt);
    EXPECT_THROW(snap(R"({"docRelPath":"x"})"), halvo::Error);
    EXPECT_EQ(halvo::rec::write(s).substr(0, 40), R"({"section":"wiki","docRelPath":"a/b.md",)");
}

TEST(FocusContext, ScopesFieldsBySection) {
    struct Case {
        const char* json;
        std::optional<std::string> want;
    };
    const std::string head = "[Kaddis context] What the user currently has on screen:\n";
    const Case cases[] = {
        {R"({"section":"email","docRelPath":"a.md","emailThreadId":"t1"})",
         head + "- section: email\n- email thread: t1"},
        {R"({"section":"Email","docRelPath":"a.md","emailThreadId":"t1"})",
         head + "- section: Email\n- doc: a.md\n- email thread: t1"},
        {R"({"section":"home","breadcrumb":"A > B","channelId":"c"})",
         head + "- section: home\n- channel: c"},
        {R"({"section":"calendar","breadcrumb":"A > B","calendarEventId":"e"})",
         head + "- section: calendar\n- calendar event: e\n- breadcrumb: A > B"},
        {R"({"section":"","docTitle":"","selection":""})", std::nullopt},
        {R"({"section":"wiki","docTitle":"T"})", head + "- section: wiki"},
        {R"({"section":"wiki","docRelPath":"p.md","docMode":"edit"})",
         head + "- section: wiki\n- doc: p.md (mode: edit)"},
        {R"({"section":"wiki","docRelPath":"p.md","docTitle":"T","docMode":"read","collectionRelPath":"c"})",
         head + "- section: wiki\n- doc: p.md (\"T\", mode: read)\n- collection: c"},
        {R"({"section":"wiki","selection":"  \n\t "})", head + "- section: wiki"},
        {R"({"section":"wiki","selection":" say \"hi\"\n"})",
         head + "- section: wiki\n- selection: \" say \"hi\"\n\""},
    };
    for (const auto& c : cases) EXPECT_EQ(focus_context_text(snap(c.json)), c.want) << c.json;

    std::string long_sel;
    for (int i = 0; i < 600; ++i) long_sel += "ç";
    FocusSnapshot s{.section = "wiki", .selection = long_sel};
    std::string cut;
    for (int i = 0; i < 500; ++i) cut += "ç";
    EXPECT_EQ(focus_context_text(s), head + "- section: wiki\n- selection: \"" + cut + "\"");
}

TEST(FocusStore, MainWindowTextAndReplacement) {
    FocusStore store;
    EXPECT_EQ(main_window_focus_text(store), std::nullopt);
    store.set("side", FocusSnapshot{.section = "home"});
    EXPECT_EQ(main_window_focus_text(store), std::nullopt);
    store.set("main", FocusSnapshot{.section = "wiki", .doc_title = "T"});
    store.set("main", FocusSnapshot{.section = "home"});
    EXPECT_EQ(store.get("main")->doc_title, std::nullopt);
    EXPECT_EQ(main_window_focus_text(store),
              "[Kaddis context] What the user currently has on screen:\n- section: home");
}
