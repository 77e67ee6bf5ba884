// Folder names proposed by home project names: slugs of Latin and other scripts, device names,
// names without letters.
#include <gtest/gtest.h>

#include "core/ids.hpp"
#include "home/folder_names.hpp"

namespace halvo::home {
namespace {

TEST(FolderNames, Slugs) {
    struct Case {
        const char* name;
        const char* slug;
    } cases[] = {
        {"My Project!", "my-project"},
        {"  a__b  ", "a-b"},
        {"Ärger über 2024", "ärger-über-2024"},
        {"C++", "c"},
        {"Q3 Plans!", "q3-plans"},
        {"日本 語", "日本-語"},
        {"--x--y--", "x-y"},
        {"हिंदी नोट्स", "हिंदी-नोट्स"},
        {"tea\xe2\x98\x95\xef\xb8\x8f cup", "tea-cup"},
        {"cafe\xcc\x81 bar", "cafe-bar"},
    };
    for (const auto& c : cases) EXPECT_EQ(slugify_folder_name(c.name), c.slug) << c.name;
}

TEST(FolderNames, NoLetterGivesAFreshLowerCaseUlid) {
    auto a = slugify_folder_name("!!!");
    auto b = slugify_folder_name("");
    EXPECT_EQ(a.size(), 26u);
    EXPECT_NE(a, b);
    EXPECT_TRUE(Ulid::parse(a).has_value());
    for (char c : a) EXPECT_FALSE(c >= 'A' && c <= 'Z');
}

TEST(FolderNames, ReservedDeviceNames) {
    struct Case {
        const char* name;
        const char* folder;
    } cases[] = {{"CON", "con-1"}, {"Com 1", "com-1"}, {"LPT9", "lpt9-1"}, {"com1", "com1-1"},
                 {"com0", "com0"}, {"nul", "nul-1"},   {"con-1", "con-1"}, {"console", "console"}};
    for (const auto& c : cases) EXPECT_EQ(project_folder_slug(c.name), c.folder) << c.name;
}

}  // namespace
}  // namespace halvo::home
