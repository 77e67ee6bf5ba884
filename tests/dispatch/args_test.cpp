// Argument conversion of the shared types, error_message and the JSON text of results.
#include <gtest/gtest.h>

#include "dispatch/args.hpp"
#include "dispatch/dispatcher.hpp"
#include "dispatch/error_text.hpp"

using namespace halvo;
using namespace halvo::dispatch;

namespace {

constexpr Command kCmd{"calendar_update_event", Mode::async, &not_available};

template <class T>
struct Read {
    std::optional<T> value;
    std::string error = "<no failure>";
};

// Reads `key` as T from a payload; the answer text on failure.
template <class T>
Read<T> read(const std::string& payload, const char* key = "arg") {
    Call c(kCmd, shell::AppHandle{},
           shell::InvokeRequest{.command = "calendar_update_event", .payload = payload});
    try {
        c.read_payload();
        return {json_field<T>(c, key)};
    } catch (const std::exception& e) {
        return {std::nullopt, error_message(e)};
    }
}

template <class T>
std::string error_of(const Read<T>& r) {
    return r.error;
}

template <class T>
T value(const Read<T>& r) {
    EXPECT_TRUE(r.value) << r.error;
    return r.value.value_or(T{});
}

}  // namespace

TEST(JsonField, OptionalUuidAcceptsTheFourFormsAndNothing) {
    const std::string id = "67e55044-10b1-426f-9247-bb680e5fe0c8";
    for (std::string form :
         {id, std::string("67e5504410b1426f9247bb680e5fe0c8"), "{" + id + "}", "urn:uuid:" + id,
          std::string("67E55044-10B1-426F-9247-BB680E5FE0C8")}) {
        auto v = read<std::optional<Uuid>>(R"({"arg":")" + form + R"("})");
        ASSERT_TRUE(v.value && *v.value) << form << " " << v.error;
        EXPECT_EQ((*v.value)->hyphenated(), id);
    }
    EXPECT_EQ(value(read<std::optional<Uuid>>(R"({"arg":null})")), std::nullopt);
    EXPECT_EQ(value(read<std::optional<Uuid>>(R"({})")), std::nullopt);

    EXPECT_EQ(error_of(read<std::optional<Uuid>>(R"({"arg":""})")),
              "invalid args `arg` for command `calendar_update_event`: UUID parsing failed: "
              "invalid length: "
              "expected length 32 for simple format, found 0");
    EXPECT_EQ(
        error_of(read<std::optional<Uuid>>(R"({"arg":"67e55044-10b1-426f-9247-bb680e5fe0cz"})")),
        "invalid args `arg` for command `calendar_update_event`: UUID parsing failed: invalid "
        "character: expected an optional prefix of `urn:uuid:` followed by [0-9a-fA-F-], found `z` "
        "at 36");
    EXPECT_EQ(error_of(read<std::optional<Uuid>>(R"({"arg":12})")),
              "invalid args `arg` for command `calendar_update_event`: invalid type: integer `12`, "
              "expected a UUID string");
}

TEST(JsonField, EditScopeIsCaseSensitive) {
    EXPECT_EQ(value(read<EditScope>(R"({"scope":"following"})", "scope")), EditScope::following);
    EXPECT_EQ(value(read<EditScope>(R"({"scope":"this"})", "scope")), EditScope::this_occurrence);
    EXPECT_EQ(value(read<EditScope>(R"({"scope":"all"})", "scope")), EditScope::all);
    for (std::string bad : {"This", "ALL", " all", ""})
        EXPECT_EQ(error_of(read<EditScope>(R"({"scope":")" + bad + R"("})", "scope")),
                  "invalid args `scope` for command `calendar_update_event`: unknown variant `" +
                      bad + "`, expected one of `this`, `following`, `all`");
    EXPECT_EQ(error_of(read<EditScope>(R"({})", "scope")),
              "command calendar_update_event missing required key scope");
    EXPECT_EQ(error_of(read<EditScope>(R"({"scope":null})", "scope")),
              "invalid args `scope` for command `calendar_update_event`: invalid type: null, "
              "expected string or map");
}

TEST(JsonField, JsonValuesMapsTextsAndLists) {
    EXPECT_TRUE(value(read<nlohmann::json>(R"({"arg":null})")).is_null());
    EXPECT_EQ(value(read<nlohmann::json>(R"({"arg":{"a":[1,2.5]}})")).dump(), R"({"a":[1,2.5]})");
    EXPECT_EQ(error_of(read<nlohmann::json>(R"({})")),
              "command calendar_update_event missing required key arg");

    auto m = value(read<std::optional<JsonMap>>(R"({"arg":{"k":1,"l":"x"}})"));
    ASSERT_TRUE(m);
    EXPECT_EQ(m->size(), 2u);
    EXPECT_EQ(m->at("l"), "x");
    EXPECT_EQ(value(read<std::optional<JsonMap>>(R"({"arg":null})")), std::nullopt);
    EXPECT_EQ(error_of(read<std::optional<JsonMap>>(R"({"arg":[1]})")),
              "invalid args `arg` for command `calendar_update_event`: invalid type: sequence, "
              "expected a map");

    // Texts are taken unchanged: not trimmed, the empty text is a value.
    EXPECT_EQ(value(read<std::string>(R"({"arg":"  a "})")), "  a ");
    EXPECT_EQ(value(read<std::string>(R"({"arg":""})")), "");
    EXPECT_EQ(error_of(read<std::vector<std::string>>(R"({"arg":["a",2]})")),
              "invalid args `arg` for command `calendar_update_event`: invalid type: integer `2`, "
              "expected a string");
    EXPECT_EQ(error_of(read<bool>(R"({"arg":"true"})")),
              "invalid args `arg` for command `calendar_update_event`: invalid type: string "
              "\"true\", expected a "
              "boolean");
    EXPECT_EQ(error_of(read<std::int32_t>(R"({"arg":3000000000})")),
              "invalid args `arg` for command `calendar_update_event`: invalid value: integer "
              "`3000000000`, "
              "expected i32");
    EXPECT_EQ(value(read<std::int32_t>(R"({"arg":-7})")), -7);
}

TEST(ErrorMessage, IsTheOutermostTextAlone) {
    Error layered =
        Error("connection refused (os error 111)").context("This conversation isn't available.");
    EXPECT_EQ(error_message(layered), "This conversation isn't available.");
    EXPECT_EQ(error_message(Error("  spaced  ")), "  spaced  ");
    EXPECT_EQ(error_message(std::runtime_error("plain")), "plain");
    EXPECT_EQ(error_message(std::make_exception_ptr(Error("inner").context("outer"))), "outer");
}

TEST(JsonStringOrNull, EscapesOnlyWhatJsonNeeds) {
    EXPECT_EQ(json_string_or_null(std::nullopt), "null");
    EXPECT_EQ(json_string_or_null(std::string()), "\"\"");
    EXPECT_EQ(json_string_or_null(std::string("a\n\"b\"\\\x01")), R"("a\n\"b\"\\\u0001")");
    EXPECT_EQ(json_string_or_null(std::string("ção ✓")), "\"ção ✓\"");
    EXPECT_EQ(nlohmann::json::parse(json_string("x\ty\x1f")), "x\ty\x1f");
}
