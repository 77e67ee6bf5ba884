// The YAML reader and writer: core-schema scalars, quoted against plain, duplicate keys, the
// nesting and alias caps, records read and written through the codec, and the block style.
#include "core/yaml.hpp"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "core/error.hpp"

namespace t {

struct Doc {
    std::optional<std::string> title;
    std::vector<std::string> tags;
    std::optional<bool> done;
    std::int32_t count = 0;
    std::string note;
    bool operator==(const Doc&) const = default;
};
HALVO_RECORD(Doc, HALVO_F("title", title).dflt(), HALVO_F("tags", tags).dflt().skip_empty(),
             HALVO_F("done", done).dflt().skip_absent(), HALVO_F("count", count).dflt(),
             HALVO_F("note", note).dflt())

}  // namespace t

namespace {
using namespace halvo;

nlohmann::json value(std::string_view text) {
    nlohmann::json v;
    yaml::read_value(text, v);
    return v;
}

template <class F>
std::string error_of(F&& f) {
    try {
        f();
    } catch (const Error& e) {
        return e.what();
    }
    return "no error";
}

std::string value_error(std::string_view text, const yaml::Limits& limits = {}) {
    return error_of([&] { yaml::parse(text, limits); });
}

TEST(YamlReader, CoreSchemaScalars) {
    struct Case {
        const char* yaml;
        const char* json;
    };
    const Case cases[] = {
        {"a: ~\nb: null\nc: NULL\nd:\n", R"({"a":null,"b":null,"c":null,"d":null})"},
        {"a: true\nb: False\nc: TRUE\nd: yes\ne: on",
         R"({"a":true,"b":false,"c":true,"d":"yes","e":"on"})"},
        {"a: 42\nb: -7\nc: +3\nd: 0o17\ne: 0x1F\nf: 007",
         R"({"a":42,"b":-7,"c":3,"d":15,"e":31,"f":7})"},
        {"a: 1.5\nb: 1e3\nc: .5\nd: -2.\ne: .inf\nf: 1_000",
         R"({"a":1.5,"b":1000.0,"c":0.5,"d":-2.0,"e":null,"f":"1_000"})"},
        {"a: 18446744073709551615\nb: 18446744073709551616",
         R"({"a":18446744073709551615,"b":1.8446744073709552e+19})"},
        {"a: '42'\nb: \"true\"\nc: !!str 12\nd: ! 12\ne: ''\nf: |\n  x\n  y\n",
         R"({"a":"42","b":"true","c":"12","d":"12","e":"","f":"x\ny\n"})"},
        {"a: 2026-10-24\nb: 2026-10-24T09:15:02Z\nc: 0x\nd: 12:30",
         R"({"a":"2026-10-24","b":"2026-10-24T09:15:02Z","c":"0x","d":"12:30"})"},
        {"- [1, {a: b}]\n- !!float 3\n- !!int '9'", R"([[1,{"a":"b"}],3.0,9])"},
        {"a: &x [1, 2]\nb: *x", R"({"a":[1,2],"b":[1,2]})"},
        {"", "null"},
        {"# only a comment\n", "null"},
        {"plain text", R"("plain text")"},
    };
    for (const auto& c : cases) EXPECT_EQ(value(c.yaml).dump(), c.json) << c.yaml;
    EXPECT_TRUE(std::isnan(value(".nan").get<double>()));
}

TEST(YamlReader, Refusals) {
    struct Case {
        const char* yaml;
        const char* error;
    };
    const Case cases[] = {
        {"a: 1\nb: 2\na: 3\n", "duplicate field `a` at line 3 column 1"},
        {"outer:\n  k: 1\n  k: 1\n", "duplicate field `k` at line 3 column 3"},
        {"1: a\n'1': b\n", "duplicate field `1` at line 2 column 1"},
        {"? [a]\n: b\n", "mapping keys must be scalars at line 1 column 3"},
        {"a: *nowhere\n", "unknown anchor `nowhere` at line 1 column 4"},
        {"a: &r [*r]\n", "unknown anchor `r` at line 1 column 8"},
        {"a: 1\n---\nb: 2\n", "more than one YAML document at line 2 column 1"},
        {"a: !!int x\n", "invalid value `x` for tag !!int at line 1 column 4"},
        {"a: [1, 2\n",
         "did not find expected ',' or ']' at line 2 column 1, while parsing a flow "
         "sequence at line 1 column 4"},
        {"a: b: c\n", "mapping values are not allowed in this context at line 1 column 5"},
    };
    for (const auto& c : cases) EXPECT_EQ(value_error(c.yaml), c.error) << c.yaml;
    EXPECT_NE(value_error("a: \xff\n"), "no error");
}

TEST(YamlReader, NestingCap) {
    const std::string deep127 = std::string(127, '[') + std::string(127, ']');
    const std::string deep128 = std::string(128, '[') + std::string(128, ']');
    EXPECT_EQ(value_error(deep127), "no error");
    EXPECT_EQ(value_error(deep128), "recursion limit exceeded at line 1 column 128");
    // A million brackets are refused at the cap, long before the end.
    EXPECT_EQ(value_error(std::string(1000000, '[')),
              "recursion limit exceeded at line 1 column 128");
    std::string block;
    for (int i = 0; i < 200; ++i)
        block += std::string(static_cast<std::size_t>(i) * 2, ' ') + "k:\n";
    EXPECT_EQ(value_error(block), "recursion limit exceeded at line 128 column 255");
    // Depth brought in by an alias counts too.
    const std::string anchored = "a: &d " + std::string(100, '[') + std::string(100, ']') +
                                 "\nb: " + std::string(30, '[') + "*d" + std::string(30, ']');
    EXPECT_EQ(value_error(anchored), "recursion limit exceeded at line 2 column 34");
    yaml::Limits tight;
    tight.max_depth = 3;
    EXPECT_EQ(value_error("a: {b: [1]}", tight), "recursion limit exceeded at line 1 column 8");
}

TEST(YamlReader, AliasBombRefused) {
    std::string bomb =
        "a: &a [\"lol\",\"lol\",\"lol\",\"lol\",\"lol\",\"lol\",\"lol\",\"lol\",\"lol\"]\n";
    for (char c = 'b'; c <= 'j'; ++c) {
        const char prev = static_cast<char>(c - 1);
        bomb += std::string(1, c) + ": &" + c + " [";
        for (int i = 0; i < 9; ++i) bomb += std::string(i ? "," : "") + "*" + prev;
        bomb += "]\n";
    }
    const std::string err = value_error(bomb);
    EXPECT_EQ(err.substr(0, 30), "alias expansion limit exceeded") << err;
    // A few aliases of small nodes are fine, and a custom cap applies.
    EXPECT_EQ(value_error("a: &x [1, 2]\nb: [*x, *x, *x]"), "no error");
    yaml::Limits tight;
    tight.max_alias_weight = 10;
    EXPECT_EQ(value_error("a: &x [1, 2]\nb: [*x, *x, *x]", tight),
              "alias expansion limit exceeded at line 2 column 13");
}

TEST(YamlRecords, QuotedAgainstPlain) {
    const auto d = yaml::read<t::Doc>("title: \"true\"\ndone: true\nnote: 12\ncount: 3\n");
    EXPECT_EQ(d.title, "true");
    EXPECT_EQ(d.done, true);
    EXPECT_EQ(d.note, "12");  // a plain number where text is declared keeps its text
    EXPECT_EQ(d.count, 3);
    EXPECT_EQ(yaml::read<t::Doc>("title: 2024\nnote: 1.50\n").title, "2024");
    EXPECT_EQ(yaml::read<t::Doc>("note: 1.50\n").note, "1.50");
    EXPECT_EQ(yaml::read<t::Doc>("title: false").title, "false");
    struct Case {
        const char* yaml;
        const char* error;
    };
    const Case cases[] = {
        {"done: \"true\"", "invalid type: string \"true\", expected a boolean"},
        {"done: yes", "invalid type: string \"yes\", expected a boolean"},
        {"count: '3'", "invalid type: string \"3\", expected i32"},
        {"count: 1.5", "invalid type: floating point `1.5`, expected i32"},
        {"count: 3000000000", "invalid value: integer `3000000000`, expected i32"},
        {"tags: one", "invalid type: string \"one\", expected a sequence"},
        {"title: [a]", "invalid type: sequence, expected a string"},
        {"note:", "invalid type: null, expected a string"},
        {"- a\n- b", "invalid type: sequence, expected struct Doc"},
        {"just text", "invalid type: string \"just text\", expected struct Doc"},
        {"title: a\ntitle: a", "duplicate field `title` at line 2 column 1"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(error_of([&] { yaml::read<t::Doc>(c.yaml); }), c.error) << c.yaml;
}

TEST(YamlRecords, AbsentEmptyAndUnknownKeys) {
    EXPECT_EQ(yaml::read<t::Doc>(""), t::Doc{});
    EXPECT_EQ(yaml::read<t::Doc>("{}"), t::Doc{});
    const auto d = yaml::read<t::Doc>("Title: x\ntags:\nother: {deep: [1, {x: y}]}\ntitle: ~\n");
    EXPECT_FALSE(d.title);
    EXPECT_TRUE(d.tags.empty());
    EXPECT_EQ(yaml::read<t::Doc>("tags: [a, 'b c', 3]").tags,
              (std::vector<std::string>{"a", "b c", "3"}));
    EXPECT_EQ(yaml::read<std::vector<std::string>>("- x\n- 2\n"),
              (std::vector<std::string>{"x", "2"}));
}

TEST(YamlWriter, BlockStyleAndQuoting) {
    const auto v = nlohmann::json::parse(
        R"({"b":["x","y"],"a":"plain text","n":"42","t":"true","y":"yes","e":"","m":"two\nlines",)"
        R"("at":"2026-10-24T09:15:02.4537318Z","num":1.0,"i":-3,"z":null,"o":{},"l":[],)"
        R"("k":[{"name":"s","v":[1]}],"c":"a: b","h":"#tag","u":"é","sp":" lead"})");
    EXPECT_EQ(yaml::write_value(v),
              "a: plain text\n"
              "at: 2026-10-24T09:15:02.4537318Z\n"
              "b:\n"
              "- x\n"
              "- y\n"
              "c: 'a: b'\n"
              "e: ''\n"
              "h: '#tag'\n"
              "i: -3\n"
              "k:\n"
              "- name: s\n"
              "  v:\n"
              "  - 1\n"
              "l: []\n"
              "m: |-\n"
              "  two\n"
              "  lines\n"
              "n: '42'\n"
              "num: 1.0\n"
              "o: {}\n"
              "sp: ' lead'\n"
              "t: 'true'\n"
              "u: é\n"
              "y: yes\n"
              "z: null\n");
    EXPECT_EQ(yaml::write_value(nlohmann::json::object()), "{}\n");
    // Long texts stay on their line.
    const std::string long_text(40, 'w');
    std::string words;
    for (int i = 0; i < 8; ++i) words += long_text + " ";
    words += "end";
    EXPECT_EQ(yaml::write_value({{"t", words}}), "t: " + words + "\n");
    EXPECT_EQ(yaml::write_value("x"), "x\n");
    EXPECT_EQ(yaml::write_value(nlohmann::json::parse(R"({"m":"a\n\n","n":1})")),
              "m: |+\n  a\n\nn: 1\n");
    EXPECT_EQ(yaml::write_value(nlohmann::json::parse(R"({"m":"a\n\n"})")), "m: |+\n  a\n\n");
}

TEST(YamlWriter, RecordsInDeclaredOrderAndRoundTrip) {
    t::Doc d;
    d.title = "Hello";
    d.tags = {"a", "b"};
    d.count = 2;
    d.note = "line one\nline two\n";
    const std::string text = yaml::write(d);
    EXPECT_EQ(text, "title: Hello\ntags:\n- a\n- b\ncount: 2\nnote: |\n  line one\n  line two\n");
    EXPECT_EQ(yaml::read<t::Doc>(text), d);
    EXPECT_EQ(yaml::write(t::Doc{}), "title: null\ncount: 0\nnote: ''\n");
    // Texts that would read as something else come back unchanged.
    for (const char* s :
         {"",          "true",         "No",     "~",      "null",  "0x10",  "1e3",    ".inf",
          "-",         "- a",          "a: b",   "x #y",   "[a]",   "'q'",   "\"dq\"", "  pad  ",
          "tab\there", "trailing\n\n", "\nlead", "a\n...", "...",   "---",   "é ü",    "@at",
          "`tick",     "%pct",         "!bang",  "&amp",   "*star", "|pipe", ">gt",    "?q",
          ",c",        "{b}",          "a\\b"}) {
        t::Doc x;
        x.title = s;
        x.note = s;
        const auto back = yaml::read<t::Doc>(yaml::write(x));
        EXPECT_EQ(back.title, x.title) << yaml::write(x);
        EXPECT_EQ(back.note, x.note) << yaml::write(x);
        nlohmann::json v;
        yaml::read_value(yaml::write_value(nlohmann::json(s)), v);
        EXPECT_EQ(v, nlohmann::json(s)) << s;
    }
}

}  // namespace
