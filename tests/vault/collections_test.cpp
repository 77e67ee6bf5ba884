// The collection field-list check and the record check against the field-type vocabulary.
#include <gtest/gtest.h>

#include "vault/collections.hpp"

namespace halvo::vault {
namespace {

using nlohmann::json;
using V = std::vector<std::string>;

json fields(const char* list) {
    return json::parse(std::string(R"({"fields":)") + list + "}");
}

TEST(Collections, SchemaCheck) {
    EXPECT_EQ(check_collection_schema(fields(R"([{"name":"title","type":"string"}])")),
              V{"title: reserved name (cannot be a field)"});
    EXPECT_EQ(check_collection_schema(fields(R"([{"name":"id","type":"foo"}])")),
              (V{"id: reserved name (cannot be a field)", "id: unknown type: foo"}));
    EXPECT_EQ(check_collection_schema(fields(R"([{"type":"select"}])")),
              V{"?: select requires options"});
    EXPECT_EQ(check_collection_schema(fields(R"([{"name":"Status"}])")),
              V{"Status: unknown type: "});
    EXPECT_EQ(check_collection_schema(fields(R"([{"name":"s","type":"Select"}])")),
              V{"s: unknown type: Select"});
    EXPECT_TRUE(check_collection_schema(fields(R"([{"name":"Title","type":"string"}])")).empty());
    EXPECT_TRUE(check_collection_schema(
                    fields(R"([{"name":"s","type":"select","options":[{"value":"a"}]}])"))
                    .empty());
    for (const char* bad : {R"([])", R"(["a"])", R"([{"label":"a"}])", R"({"value":"a"})"}) {
        const std::string list =
            std::string(R"([{"name":"s","type":"select","options":)") + bad + "}]";
        EXPECT_EQ(check_collection_schema(fields(list.c_str())), V{"s: select requires options"})
            << bad;
    }
    EXPECT_TRUE(check_collection_schema(fields(R"({"a":1})")).empty());
    EXPECT_TRUE(check_collection_schema(fields(R"("x")")).empty());
    EXPECT_TRUE(check_collection_schema(json::object()).empty());
}

TEST(Collections, RecordCheck) {
    const json schema = fields(R"([
        {"name":"n","type":"number"}, {"name":"d","type":"date"}, {"name":"e","type":"email"},
        {"name":"s","type":"select","options":[{"value":"a"}]},
        {"name":"m","type":"multiselect","options":[{"value":"a"}]},
        {"name":"u","type":"nope"}, {"name":"t"}])");
    EXPECT_EQ(validate_record(schema, json::array()), V{"record is not an object"});
    EXPECT_TRUE(validate_record(schema, json::parse(R"({"n":5,"d":"2024-05-01","e":"a@b.c",
        "s":"a","m":["a"],"t":"x","other":1})"))
                    .empty());
    EXPECT_TRUE(validate_record(schema, json::parse(R"({"n":null,"d":"","m":[]})")).empty());
    EXPECT_EQ(validate_record(schema, json::parse(R"({"n":"5","d":"2024/05/01","e":"a b@c.d",
        "s":"b","m":["a",1],"u":"x","t":1})")),
              (V{"n: expected type number", "d: invalid format", "e: invalid format",
                 "s: value not in options", "m: item not in options", "u: unknown field type: nope",
                 "t: expected type string"}));
    // Unicode white space is white space for the patterns.
    EXPECT_EQ(validate_record(schema, json::parse("{\"e\":\"a\xE2\x80\x83"
                                                  "b@c.d\"}")),
              V{"e: invalid format"});
    EXPECT_TRUE(validate_record(json::object(), json::parse(R"({"x":1})")).empty());
}

TEST(Collections, YamlDocuments) {
    EXPECT_EQ(read_yaml_document("name: [\n"), json::object());
    EXPECT_EQ(read_yaml_document(""), json::object());
    EXPECT_EQ(read_yaml_document("# c\n"), json::object());
    EXPECT_EQ(read_yaml_document("a: 1\n---\nb: 2\n"), json::object());
    EXPECT_EQ(read_yaml_document(std::string("name: a\0b\n", 10)), json::parse(R"({"name":"ab"})"));
}

}  // namespace
}  // namespace halvo::vault
