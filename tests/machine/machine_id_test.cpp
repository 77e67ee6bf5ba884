// The machine identifier file: accepted forms kept exactly as written, anything else replaced by a
// new lower-case UUID, the nil UUID without a data directory, and one value per process.
#include <gtest/gtest.h>
#include <re2/re2.h>

#include <filesystem>

#include "machine/machine_id.hpp"
#include "support/test_support.hpp"

namespace halvo::test {
namespace {

namespace fs = std::filesystem;

bool fresh_form(const std::string& id) {
    return RE2::FullMatch(id,
                          "[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}");
}

TEST(MachineId, ReadsAcceptedFormsAndReplacesTheRest) {
    struct Case {
        std::string content;
        std::string expected;  // empty: a fresh identifier replaces the file
    };
    const std::string upper = "3F2504E0-4F89-11D3-9A0C-0305E82C3301";
    for (const auto& c :
         {Case{"3f2504e0-4f89-41d3-9a0c-0305e82c3301\n", "3f2504e0-4f89-41d3-9a0c-0305e82c3301"},
          Case{"  \t3f2504e0-4f89-41d3-9a0c-0305e82c3301  ",
               "3f2504e0-4f89-41d3-9a0c-0305e82c3301"},
          Case{upper, upper},
          Case{"3f2504e04f8941d39a0c0305e82c3301", "3f2504e04f8941d39a0c0305e82c3301"},
          Case{"{3f2504e0-4f89-41d3-9a0c-0305e82c3301}", "{3f2504e0-4f89-41d3-9a0c-0305e82c3301}"},
          Case{"urn:uuid:3f2504e0-4f89-41d3-9a0c-0305e82c3301",
               "urn:uuid:3f2504e0-4f89-41d3-9a0c-0305e82c3301"},
          Case{"", ""}, Case{"not a uuid", ""}, Case{"3f2504e0-4f89-41d3-9a0c-0305e82c330", ""}}) {
        TempDir dir;
        write_text(dir / "machine-id", c.content);
        auto id = machine::load_or_create_machine_id(dir.path());
        if (c.expected.empty()) {
            EXPECT_TRUE(fresh_form(id)) << id;
            EXPECT_EQ(read_text(dir / "machine-id"), id);  // 36 characters, no line end
        } else {
            EXPECT_EQ(id, c.expected);
            EXPECT_EQ(read_text(dir / "machine-id"), c.content);  // not rewritten
        }
    }
}

TEST(MachineId, CreatesTheDirectoryAndTheFile) {
    TempDir dir;
    auto id = machine::load_or_create_machine_id(dir / "a" / "b");
    EXPECT_TRUE(fresh_form(id));
    EXPECT_EQ(read_text(dir / "a" / "b" / "machine-id"), id);
    EXPECT_EQ(machine::load_or_create_machine_id(dir / "a" / "b"), id);
    EXPECT_EQ(machine::load_or_create_machine_id(std::nullopt),
              "00000000-0000-0000-0000-000000000000");
}

TEST(MachineId, UnwritableFileStillGivesAFreshValue) {
    TempDir dir;
    write_text(dir / "file", "");
    auto id =
        machine::load_or_create_machine_id(dir / "file");  // a file where the folder should be
    EXPECT_TRUE(fresh_form(id));
}

TEST(MachineId, OneValuePerProcessEvenWhenTheFileChanges) {
    TempDir dir;
    ScopedEnv env{{"XDG_DATA_HOME", dir.path().string()}, {"KADDIS_SMOKE_BOOT", std::nullopt}};
    const std::string& first = machine::machine_id();
    write_text(dir / "ai.halvo.desktop" / "machine-id", "3f2504e0-4f89-41d3-9a0c-0305e82c3301");
    EXPECT_EQ(machine::machine_id(), first);
    EXPECT_EQ(&machine::machine_id(), &first);
}

}  // namespace
}  // namespace halvo::test
