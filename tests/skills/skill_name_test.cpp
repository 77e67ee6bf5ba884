// The skill name rule: only a non-empty YAML string under `name` in the front matter names a
// skill; everything else leaves the folder name to the caller.
#include "skills/skill_name.hpp"

#include <gtest/gtest.h>

#include "support/test_support.hpp"

namespace {
using namespace halvo;
using namespace halvo::skills;

TEST(SkillName, FromFrontMatter) {
    struct Case {
        const char* text;
        std::optional<std::string> name;
    };
    const Case cases[] = {
        {"---\nname: My Tool\ndescription: d\n---\nbody", "My Tool"},
        {"\xEF\xBB\xBF---\r\nname: \"x\"\r\n---\r\n", "x"},
        {"---\nname: '42'\n---\n", "42"},
        {"---\nname: !!str 42\n---\n", "42"},
        {"---\nmeta:\n  name: inner\nname: outer\n---\n", "outer"},
        {"---\nname: \"\"\n---\n", std::nullopt},
        {"---\nname: 42\n---\n", std::nullopt},
        {"---\nname: 1.5e3\n---\n", std::nullopt},
        {"---\nname: true\n---\n", std::nullopt},
        {"---\nname:\n---\n", std::nullopt},
        {"---\nname: [a]\n---\n", std::nullopt},
        {"---\nname: a\nname: b\n---\n", std::nullopt},
        {"---\nname: [unclosed\n---\n", std::nullopt},
        {"---\ndescription: only\n---\n", std::nullopt},
        {"---\nname: never closed\n", std::nullopt},
        {"name: no front matter\n", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(skill_name_from_text(c.text), c.name) << c.text;
}

TEST(SkillName, FromFolder) {
    test::TempDir dir;
    EXPECT_EQ(skill_folder_name(dir.path()), std::nullopt);
    test::write_text(dir.path() / "SKILL.md", "---\nname: Writer\n---\n# Writer\n");
    EXPECT_EQ(skill_folder_name(dir.path()), "Writer");
}

}  // namespace
