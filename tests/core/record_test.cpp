// The record codec's shared rules: object and array forms, absent/null/default, duplicate and
// unknown keys, enumerations, numbers, timestamps, positions, the depth limit and row reading.
#include "core/record.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <nlohmann/json.hpp>

#include "core/error.hpp"
#include "core/record_row.hpp"
#include "support/record_row.hpp"

namespace t {
using halvo::Timestamp;

struct Pair {
    std::string name;
    std::int64_t value = 0;
    bool operator==(const Pair&) const = default;
};
HALVO_RECORD(Pair, HALVO_F("name", name), HALVO_F("value", value))

struct Opts {
    std::optional<std::string> project_id;
    std::string label;
    bool flag = false;
    std::vector<std::string> tags;
    std::optional<std::int32_t> hidden;
    bool operator==(const Opts&) const = default;
};
HALVO_RECORD(Opts, HALVO_F("projectId", project_id), HALVO_F("label", label).dflt(),
             HALVO_F("flag", flag).dflt(), HALVO_F("tags", tags).dflt().skip_empty(),
             HALVO_F("hidden", hidden).dflt().skip_absent())

struct GThreadRef {
    std::string id;
};
HALVO_RECORD(GThreadRef, HALVO_F("id", id))

enum class Role { member, admin, owner };
HALVO_ENUM(Role, HALVO_V(Role::member, "member"), HALVO_V(Role::admin, "admin"),
           HALVO_V(Role::owner, "owner"))

struct Member {
    Role role = Role::member;
    std::vector<Role> past;
};
HALVO_RECORD(Member, HALVO_F("role", role), HALVO_F("past", past).dflt())

struct AgentMessage {
    std::string text;
};
HALVO_VARIANT_RECORD(AgentMessage, "AgentItem::AgentMessage", HALVO_F("text", text))
struct Reasoning {
    std::string text;
    std::int64_t tokens = 0;
};
HALVO_VARIANT_RECORD(Reasoning, "AgentItem::Reasoning", HALVO_F("text", text),
                     HALVO_F("tokens", tokens).dflt())
struct Other {};
HALVO_VARIANT_RECORD(Other, "AgentItem::Other")
struct AgentItem {
    std::variant<AgentMessage, Reasoning, Other> value;
};
HALVO_TAGGED(AgentItem, "type", "agentMessage", "reasoning", "other")

struct Payload {
    std::variant<Pair, std::vector<std::string>> value;
};
HALVO_UNTAGGED(Payload)

struct Meter {
    double ratio = 0;
    float level = 0;
    std::optional<double> maybe;
};
HALVO_RECORD(Meter, HALVO_F("ratio", ratio), HALVO_F("level", level), HALVO_F("maybe", maybe))

struct Nums {
    std::int64_t s = 0;
    std::uint64_t u = 0;
    std::int32_t i32 = 0;
    std::uint32_t u32 = 0;
};
HALVO_RECORD(Nums, HALVO_F("s", s).dflt(), HALVO_F("u", u).dflt(), HALVO_F("i32", i32).dflt(),
             HALVO_F("u32", u32).dflt())

struct When {
    Timestamp at;
    std::optional<halvo::Uuid> id;
};
HALVO_RECORD(When, HALVO_F("at", at), HALVO_F("id", id).skip_absent())

struct Patch {
    std::optional<std::optional<std::string>> title;
    std::optional<std::int64_t> n;
};
HALVO_RECORD(Patch, HALVO_F("title", title), HALVO_F("n", n).skip_absent())

struct Size {
    std::int64_t width = 0;
    std::int64_t height = 0;
};
HALVO_STRICT_RECORD(Size, HALVO_F("width", width), HALVO_F("height", height))

struct Carrier {
    nlohmann::json data;
    std::map<std::string, std::int64_t> counts;
    std::vector<std::uint8_t> bytes;
};
HALVO_RECORD(Carrier, HALVO_F("zeta", data), HALVO_F("counts", counts).dflt(),
             HALVO_F("alpha", bytes).dflt())

struct Row {
    std::string home_project_id;
    std::int64_t channel_seq = 0;
    std::optional<Timestamp> created_at;
    bool archived = false;
};
HALVO_RECORD(Row, HALVO_F("home_project_id", home_project_id), HALVO_F("channel_seq", channel_seq),
             HALVO_F("created_at", created_at), HALVO_F("archived", archived))
}  // namespace t

namespace {
using namespace halvo;
using namespace std::chrono_literals;

template <class T>
std::string read_error(std::string_view text) {
    try {
        rec::read<T>(text);
    } catch (const Error& e) {
        return e.what();
    }
    return "no error";
}

template <class T>
std::string value_error(const nlohmann::json& v) {
    try {
        rec::read_value<T>(v);
    } catch (const Error& e) {
        return e.what();
    }
    return "no error";
}

TEST(Record, AbsentNullAndDefaults) {
    EXPECT_EQ(rec::read<t::Opts>("{}"), t::Opts{});
    EXPECT_EQ(rec::read<t::Opts>(R"({"projectId":null})"), t::Opts{});
    EXPECT_EQ(read_error<t::Opts>(R"({"label":null})"),
              "invalid type: null, expected a string at line 1 column 13");
    EXPECT_EQ(rec::write(t::Opts{}), R"({"projectId":null,"label":"","flag":false})");
    t::Opts full{"p", "l", true, {"a"}, 3};
    EXPECT_EQ(rec::write(full),
              R"({"projectId":"p","label":"l","flag":true,"tags":["a"],"hidden":3})");
    EXPECT_EQ(rec::read<t::Opts>(rec::write(full)), full);
}

TEST(Record, ReaderErrorTexts) {
    struct Case {
        std::string text, error;
    };
    const Case cases[] = {
        {R"({"name":"a","name":"a","value":1})", "duplicate field `name` at line 1 column 18"},
        {R"({"Name":"a","value":1})", "missing field `name` at line 1 column 22"},
        {R"(["a"])", "invalid length 1, expected struct Pair with 2 elements at line 1 column 5"},
        {R"(["a",5,6])", "trailing characters at line 1 column 8"},
        {R"({"name":"a","value":1} x)", "trailing characters at line 1 column 24"},
        {R"({"name":5,"value":1})",
         "invalid type: integer `5`, expected a string at line 1 column 9"},
        {R"({"name":"a","value":1.5})",
         "invalid type: floating point `1.5`, expected i64 at line 1 column 23"},
        {R"({"name":"a","value":"x\ty"})",
         "invalid type: string \"x\\ty\", expected i64 at line 1 column 26"},
        {R"({"name":"a","value":[1]})", "invalid type: sequence, expected i64 at line 1 column 20"},
        {"\"x\"", "invalid type: string \"x\", expected struct Pair at line 1 column 3"},
        {"", "EOF while parsing a value at line 1 column 0"},
        {"{\"name\":\"a\",\n\"value\":", "EOF while parsing a value at line 2 column 8"},
        {R"({"name" "a"})", "expected `:` at line 1 column 9"},
        {R"({1:2})", "key must be a string at line 1 column 2"},
        {R"({"name":"a",})", "trailing comma at line 1 column 13"},
        {R"({"name":nul})", "expected ident at line 1 column 12"},
        {R"({"name":"a\q"})", "invalid escape at line 1 column 12"},
        {R"({"name":"a)", "EOF while parsing a string at line 1 column 10"},
        {R"({"name":01})", "invalid number at line 1 column 10"},
        {R"({"name":"a","value":1e400})", "number out of range at line 1 column 25"},
    };
    for (const auto& c : cases) EXPECT_EQ(read_error<t::Pair>(c.text), c.error) << c.text;
}

TEST(Record, ArrayFormMatchesObjectForm) {
    EXPECT_EQ(rec::read<t::Pair>(R"(["a",5])"), rec::read<t::Pair>(R"({"value":5,"name":"a"})"));
    EXPECT_EQ(rec::read<t::Opts>(R"(["p"])").project_id, "p");
    EXPECT_EQ(read_error<t::Opts>("[]"),
              "invalid length 0, expected struct Opts with 5 elements at line 1 column 2");
    EXPECT_EQ(read_error<t::GThreadRef>("[]"),
              "invalid length 0, expected struct GThreadRef with 1 element at line 1 column 2");
    EXPECT_EQ(value_error<t::Pair>(nlohmann::json::array({"a", 5, 6})),
              "invalid length 3, expected fewer elements in array");
    EXPECT_EQ(value_error<t::Pair>(nlohmann::json::array({"a"})),
              "invalid length 1, expected struct Pair with 2 elements");
}

TEST(Record, UnknownKeysAreSkippedWhole) {
    const auto p = rec::read<t::Pair>(
        R"({"x":{"a":[1,[2,{"b":null,"b":1}]],"name":9},"name":"n","value":2,"y":"z"})");
    EXPECT_EQ(p, (t::Pair{"n", 2}));
    EXPECT_EQ(read_error<t::Size>(R"({"width":1,"depth":2})"),
              "unknown field `depth`, expected `width` or `height` at line 1 column 18");
}

TEST(Record, UnitEnumerations) {
    EXPECT_EQ(rec::read<t::Member>(R"({"role":"admin"})").role, t::Role::admin);
    EXPECT_EQ(read_error<t::Member>(R"({"role":"Admin"})"),
              "unknown variant `Admin`, expected one of `member`, `admin`, `owner` at line 1 "
              "column 16");
    EXPECT_EQ(
        read_error<t::Member>(R"({"role":"admin","past":["x"]})"),
        "unknown variant `x`, expected one of `member`, `admin`, `owner` at line 1 column 28");
    EXPECT_EQ(rec::write(t::Member{t::Role::owner, {t::Role::member}}),
              R"({"role":"owner","past":["member"]})");
}

TEST(Record, InternallyTagged) {
    const auto a = rec::read<t::AgentItem>(R"({"type":"reasoning","text":"hm","tokens":4})");
    const auto b = rec::read<t::AgentItem>(R"({"text":"hm","tokens":4,"type":"reasoning"})");
    ASSERT_EQ(a.value.index(), 1u);
    EXPECT_EQ(std::get<1>(a.value).text, std::get<1>(b.value).text);
    EXPECT_EQ(std::get<1>(b.value).tokens, 4);
    EXPECT_EQ(rec::write(a), R"({"type":"reasoning","text":"hm","tokens":4})");
    EXPECT_EQ(rec::write(t::AgentItem{t::Other{}}), R"({"type":"other"})");
    EXPECT_EQ(rec::read<t::AgentItem>(R"({"type":"other","x":1})").value.index(), 2u);
    EXPECT_EQ(rec::read<t::AgentItem>(R"(["agentMessage","hi"])").value.index(), 0u);
    EXPECT_EQ(read_error<t::AgentItem>(R"({"type":"AgentMessage","text":"x"})"),
              "unknown variant `AgentMessage`, expected one of `agentMessage`, `reasoning`, "
              "`other` at line 1 column 22");
    EXPECT_EQ(read_error<t::AgentItem>(R"({"text":"x"})"),
              "missing field `type` at line 1 column 12");
    EXPECT_EQ(read_error<t::AgentItem>(R"({"type":"other","type":"other"})"),
              "duplicate field `type` at line 1 column 22");
    EXPECT_EQ(read_error<t::AgentItem>("5"),
              "invalid type: integer `5`, expected internally tagged enum AgentItem at line 1 "
              "column 1");
    EXPECT_EQ(read_error<t::AgentItem>(R"({"type":"agentMessage"})"),
              "missing field `text` at line 1 column 23");
}

TEST(Record, Untagged) {
    EXPECT_EQ(rec::read<t::Payload>(R"({"name":"a","value":1})").value.index(), 0u);
    EXPECT_EQ(rec::read<t::Payload>(R"(["a","b"])").value.index(), 1u);
    EXPECT_EQ(rec::write(t::Payload{std::vector<std::string>{"q"}}), R"(["q"])");
    EXPECT_EQ(read_error<t::Payload>("[1]"),
              "data did not match any variant of untagged enum Payload at line 1 column 3");
}

TEST(Record, NumberForms) {
    EXPECT_EQ(rec::write(t::Meter{1.0, 0.1f, std::nan("")}),
              R"({"ratio":1.0,"level":0.1,"maybe":null})");
    EXPECT_EQ(rec::write(t::Meter{INFINITY, 1e20f, 1e-7}),
              R"({"ratio":null,"level":1e20,"maybe":1e-7})");
    EXPECT_EQ(rec::write(t::Meter{123456.789, 0.5f, 1e16}),
              R"({"ratio":123456.789,"level":0.5,"maybe":1e16})");
    EXPECT_EQ(rec::write(t::Meter{-0.0, 3.0f, 0.000123}),
              R"({"ratio":-0.0,"level":3.0,"maybe":0.000123})");
    EXPECT_EQ(rec::read<t::Nums>(R"({"u":9223372036854775808})").u, 9223372036854775808ull);
    EXPECT_EQ(read_error<t::Nums>(R"({"s":9223372036854775808})"),
              "invalid value: integer `9223372036854775808`, expected i64 at line 1 column 24");
    EXPECT_EQ(read_error<t::Nums>(R"({"u":-1})"),
              "invalid value: integer `-1`, expected u64 at line 1 column 7");
    EXPECT_EQ(read_error<t::Nums>(R"({"i32":2147483648})"),
              "invalid value: integer `2147483648`, expected i32 at line 1 column 17");
    EXPECT_EQ(rec::read<t::Nums>(R"({"s":-9223372036854775808})").s, INT64_MIN);
    EXPECT_EQ(read_error<t::Nums>(R"({"u32":true})"),
              "invalid type: boolean `true`, expected u32 at line 1 column 11");
}

TEST(Record, Timestamps) {
    const Timestamp base =
        std::chrono::sys_days{std::chrono::year{2026} / 10 / 24} + 9h + 15min + 2s;
    struct Case {
        Timestamp at;
        std::string text;
    };
    const Case cases[] = {
        {base, "2026-10-24T09:15:02Z"},
        {base + 250ms, "2026-10-24T09:15:02.250Z"},
        {base + 1us, "2026-10-24T09:15:02.000001Z"},
        {base + 1ns, "2026-10-24T09:15:02.000000001Z"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(rec::write(t::When{c.at, {}}), R"({"at":")" + c.text + "\"}");
        EXPECT_EQ(rec::read<t::When>(R"({"at":")" + c.text + "\"}").at, c.at);
    }
    EXPECT_EQ(rec::read<t::When>(R"({"at":"2026-10-24T11:15:02.25+02:00"})").at, base + 250ms);
    EXPECT_EQ(read_error<t::When>(R"({"at":"2026-10-24"})"),
              "premature end of input at line 1 column 18");
    EXPECT_EQ(read_error<t::When>(R"({"at":"2026-1x-24T00:00:00Z"})"),
              "input contains invalid characters at line 1 column 28");
    EXPECT_EQ(read_error<t::When>(R"({"at":"2026-13-24T00:00:00Z"})"),
              "input is out of range at line 1 column 28");
    EXPECT_EQ(read_error<t::When>(R"({"at":"2026-10-24T00:00:00Zx"})"),
              "trailing input at line 1 column 29");
    EXPECT_EQ(read_error<t::When>(R"({"at":5})"),
              "invalid type: integer `5`, expected an RFC 3339 formatted date and time string at "
              "line 1 column 7");
}

TEST(Record, Uuids) {
    const auto w = rec::read<t::When>(
        R"({"at":"2026-01-01T00:00:00Z","id":"67E55044-10B1-426F-9247-BB680E5FE0C8"})");
    EXPECT_EQ(rec::write(w),
              R"({"at":"2026-01-01T00:00:00Z","id":"67e55044-10b1-426f-9247-bb680e5fe0c8"})");
    EXPECT_EQ(read_error<t::When>(
                  R"({"at":"2026-01-01T00:00:00Z","id":"67e55044-10b1-426f-9247-bb680e5f"})"),
              "UUID parsing failed: invalid group length in group 4: expected 12, found 8 at line "
              "1 column 68");
    EXPECT_EQ(read_error<t::When>(R"({"at":"2026-01-01T00:00:00Z","id":"abc"})"),
              "UUID parsing failed: invalid length: expected length 32 for simple format, found 3 "
              "at line 1 column 39");
}

TEST(Record, ThreeStateFields) {
    EXPECT_FALSE(rec::read<t::Patch>("{}").title.has_value());
    const auto cleared = rec::read<t::Patch>(R"({"title":null})");
    ASSERT_TRUE(cleared.title.has_value());
    EXPECT_FALSE(cleared.title->has_value());
    EXPECT_EQ(**rec::read<t::Patch>(R"({"title":"x"})").title, "x");
    EXPECT_EQ(rec::write(t::Patch{}), "{}");
    EXPECT_EQ(rec::write(cleared), R"({"title":null})");
    EXPECT_EQ(rec::write(t::Patch{std::optional<std::string>("x"), 2}), R"({"title":"x","n":2})");
}

TEST(Record, FreeValuesAndParsedValues) {
    const auto c =
        rec::read<t::Carrier>(R"({"zeta":{"b":1,"a":[1.0,-2,"x"],"b":2},"alpha":[0,255]})");
    EXPECT_EQ(rec::write(c), R"({"zeta":{"a":[1.0,-2,"x"],"b":2},"counts":{},"alpha":[0,255]})");
    EXPECT_EQ(read_error<t::Carrier>(R"({"zeta":1,"alpha":[256]})"),
              "invalid value: integer `256`, expected u8 at line 1 column 22");
    nlohmann::json v;
    rec::to_value(c, v);
    EXPECT_EQ(v.dump(), R"({"alpha":[0,255],"counts":{},"zeta":{"a":[1.0,-2,"x"],"b":2}})");
    EXPECT_EQ(rec::read_value<t::Carrier>(v).bytes, c.bytes);
    EXPECT_EQ(value_error<t::Pair>(nlohmann::json{{"name", 1}, {"value", 1}}),
              "invalid type: integer `1`, expected a string");
}

TEST(Record, PrettyForm) {
    const t::Carrier c{nlohmann::json::object(), {{"k", 1}}, {}};
    EXPECT_EQ(rec::write_pretty(c),
              "{\n  \"zeta\": {},\n  \"counts\": {\n    \"k\": 1\n  },\n  \"alpha\": []\n}");
}

TEST(Record, StringEscapes) {
    const t::Pair p{std::string("q\"b\\n\n\r\t\b\f\x01\x1f\x7f é"), 0};
    EXPECT_EQ(rec::write(p),
              "{\"name\":\"q\\\"b\\\\n\\n\\r\\t\\b\\f\\u0001\\u001f\x7f é\",\"value\":0}");
    EXPECT_EQ(rec::read<t::Pair>(rec::write(p)), p);
    EXPECT_EQ(rec::read<t::Pair>(R"({"na\u006de":"\ud83d\ude00","value":0})").name,
              "\xF0\x9F\x98\x80");
    EXPECT_EQ(rec::read<t::Pair>(" \n\t{\"name\":\"a\",\"value\":0}\r\n ").name, "a");
}

TEST(Record, DepthLimit) {
    const std::string ok = std::string(127, '[') + std::string(127, ']');
    EXPECT_NO_THROW(rec::read<nlohmann::json>(ok));
    const std::string deep = std::string(128, '[') + std::string(128, ']');
    try {
        rec::read<nlohmann::json>(deep);
        FAIL();
    } catch (const Error& e) {
        EXPECT_STREQ(e.what(), "recursion limit exceeded at line 1 column 128");
    }
    const std::string unknown = "{\"x\":" + std::string(200, '[') + std::string(200, ']') + "}";
    EXPECT_NE(read_error<t::Opts>(unknown).find("recursion limit exceeded"), std::string::npos);
}

using MapRow = test::ColumnRow;

TEST(Record, RowsByColumnName) {
    MapRow row;
    row.cols = {{"extra", "1"},
                {"archived", "t"},
                {"created_at", "2026-10-24 09:15:02.25+00"},
                {"channel_seq", "42"},
                {"home_project_id", "p1"}};
    const auto r = rec::read_row<t::Row>(row);
    EXPECT_EQ(r.home_project_id, "p1");
    EXPECT_EQ(r.channel_seq, 42);
    EXPECT_TRUE(r.archived);
    EXPECT_EQ(halvo::format_rfc3339(*r.created_at), "2026-10-24T09:15:02.250Z");
    row.cols[2].second.reset();
    EXPECT_FALSE(rec::read_row<t::Row>(row).created_at);
    row.cols[3].second.reset();
    try {
        rec::read_row<t::Row>(row);
        FAIL();
    } catch (const Error& e) {
        EXPECT_STREQ(e.what(),
                     "error occurred while decoding column \"channel_seq\": unexpected null; try "
                     "decoding as an `Option`");
    }
    row.cols.pop_back();
    try {
        rec::read_row<t::Row>(row);
        FAIL();
    } catch (const Error& e) {
        EXPECT_STREQ(e.what(), "no column found for name: home_project_id");
    }
}

}  // namespace
