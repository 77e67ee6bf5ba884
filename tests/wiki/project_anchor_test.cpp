// Project anchors read and written in real folders: missing, broken, blank and foreign anchors,
// links, and rewrites that change nothing.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

#include "core/error.hpp"
#include "support/log_capture.hpp"
#include "support/test_support.hpp"
#include "watcher/path_gates.hpp"
#include "wiki/project_anchor.hpp"

namespace halvo::wiki {
namespace {
namespace fs = std::filesystem;
using test::LogCapture;
using test::TempDir;

void put_anchor(const fs::path& folder, const std::string& bytes) {
    fs::create_directories(folder / ".halvo");
    test::write_text(folder / ".halvo" / "project.json", bytes);
}

TEST(ProjectAnchor, ReadCases) {
    struct Case {
        const char* bytes;
        std::optional<std::pair<std::string, std::string>> anchor;
        const char* warning;  // part of the logged warning, "" for none
    } cases[] = {
        {R"({"project_uid": "01J", "name": "Plans"})", {{"01J", "Plans"}}, ""},
        {R"({"name": "Plans", "project_uid": "01J", "extra": [1]})", {{"01J", "Plans"}}, ""},
        {R"({"project_uid": "01J"})", {{"01J", ""}}, ""},
        {R"( {"project_uid": " 01J "} )", {{" 01J ", ""}}, ""},
        {R"({"project_uid": "  "})", std::nullopt, "has no project_uid — treating as unanchored"},
        {R"({"project_uid": ""})", std::nullopt, "has no project_uid"},
        {R"({"project_uid": 7})", std::nullopt, "is unreadable ("},
        {R"({"project_uid": "a", "name": null})", std::nullopt, "is unreadable ("},
        {R"({"project_uid": "a"} x)", std::nullopt, "is unreadable ("},
        {R"({"project_uid": "a", "project_uid": "b"})", std::nullopt, "is unreadable ("},
        {R"(["a", "b"])", std::nullopt, "is unreadable ("},
        {"\xff\xfe", std::nullopt, ""},
    };
    for (const auto& c : cases) {
        TempDir dir("halvo-anchor");
        put_anchor(dir.path(), c.bytes);
        LogCapture logs;
        auto got = read_project_anchor(dir.path());
        if (c.anchor) {
            ASSERT_TRUE(got) << c.bytes;
            EXPECT_EQ(got->project_uid, c.anchor->first);
            EXPECT_EQ(got->name, c.anchor->second);
        } else {
            EXPECT_FALSE(got) << c.bytes;
        }
        if (*c.warning) {
            EXPECT_NE(
                logs.joined().find(std::string("halvo_lib::wiki anchor at ") + dir.path().string()),
                std::string::npos)
                << logs.joined();
            EXPECT_NE(logs.joined().find(c.warning), std::string::npos) << logs.joined();
        } else {
            EXPECT_EQ(logs.joined(), "") << c.bytes;
        }
    }
}

TEST(ProjectAnchor, MissingAndLinkedAnchorsReadAsAbsent) {
    TempDir dir("halvo-anchor");
    LogCapture logs;
    EXPECT_FALSE(read_project_anchor(dir.path()));
    EXPECT_FALSE(read_project_anchor(dir / "nowhere"));
    // An anchor reached through a link is not the folder's own.
    put_anchor(dir / "elsewhere", R"({"project_uid": "u"})");
    fs::create_directories(dir / "linked" / ".halvo");
    fs::create_symlink(dir / "elsewhere" / ".halvo" / "project.json",
                       dir / "linked" / ".halvo" / "project.json");
    fs::create_directories(dir / "linkdir");
    fs::create_directory_symlink(dir / "elsewhere" / ".halvo", dir / "linkdir" / ".halvo");
    EXPECT_FALSE(read_project_anchor(dir / "linked"));
    EXPECT_FALSE(read_project_anchor(dir / "linkdir"));
    // A folder that is itself a link is read through it.
    fs::create_directory_symlink(dir / "elsewhere", dir / "alias");
    EXPECT_TRUE(read_project_anchor(dir / "alias"));
    EXPECT_EQ(logs.joined(), "");
}

TEST(ProjectAnchor, WriteFormAndUnchangedRewrite) {
    TempDir dir("halvo-anchor");
    write_project_anchor(dir.path(), "01JX", "Caf\xc3\xa9 \"Q\"");
    auto file = dir / ".halvo" / "project.json";
    EXPECT_EQ(test::read_text(file),
              "{\n  \"project_uid\": \"01JX\",\n  \"name\": \"Caf\xc3\xa9 \\\"Q\\\"\"\n}");
    struct stat before {};
    ASSERT_EQ(::stat(file.c_str(), &before), 0);
    write_project_anchor(dir.path(), "01JX", "Caf\xc3\xa9 \"Q\"");
    struct stat after {};
    ASSERT_EQ(::stat(file.c_str(), &after), 0);
    EXPECT_EQ(before.st_ino, after.st_ino);
    EXPECT_EQ(before.st_mtim.tv_nsec, after.st_mtim.tv_nsec);
    // A changed name, and a foreign anchor, are rewritten.
    write_project_anchor(dir.path(), "01JX", "Plans");
    EXPECT_EQ(read_project_anchor(dir.path())->name, "Plans");
    write_project_anchor(dir.path(), "other", "Plans");
    EXPECT_EQ(read_project_anchor(dir.path())->project_uid, "other");
}

TEST(ProjectAnchor, WriteIntoMissingFolderCreatesNothing) {
    TempDir dir("halvo-anchor");
    try {
        write_project_anchor(dir / "gone", "u", "n");
        FAIL() << "no error";
    } catch (const Error& e) {
        EXPECT_EQ(e.display(),
                  "cannot anchor " + (dir / "gone").string() + ": the folder does not exist");
    }
    EXPECT_FALSE(fs::exists(dir / "gone"));
}

TEST(ProjectAnchor, WrittenThroughATemporaryNameTheWatcherIgnores) {
    TempDir dir("halvo-anchor");
    // The half-written sibling must never reach the index as a Space file.
    for (int i = 0; i < 3; ++i) {
        auto name = home::anchor_temp_name();
        EXPECT_TRUE(watcher::is_ignored_file_name(name)) << name;
        EXPECT_TRUE(name.starts_with('.')) << name;
        EXPECT_NE(name, home::anchor_temp_name());
    }
    write_project_anchor(dir.path(), "u", "n");
    write_project_anchor(dir.path(), "u", "n2");
    std::vector<std::string> left;
    for (const auto& e : fs::directory_iterator(dir / ".halvo"))
        left.push_back(e.path().filename());
    EXPECT_EQ(left, std::vector<std::string>{"project.json"});
}

TEST(ProjectAnchor, Clear) {
    TempDir dir("halvo-anchor");
    LogCapture logs;
    clear_project_anchor(dir.path());  // nothing there: nothing happens
    clear_project_anchor(dir / "nowhere");
    write_project_anchor(dir.path(), "u", "n");
    test::write_text(dir / ".halvo" / "knowledge.json", "{}");
    clear_project_anchor(dir.path());
    EXPECT_FALSE(fs::exists(dir / ".halvo" / "project.json"));
    EXPECT_TRUE(fs::exists(dir / ".halvo" / "knowledge.json"));
    // An anchor reached through a link is not this folder's: neither the link's target nor a
    // linked `.halvo` is touched.
    put_anchor(dir / "elsewhere", R"({"project_uid": "u"})");
    fs::create_directories(dir / "linkdir");
    fs::create_directory_symlink(dir / "elsewhere" / ".halvo", dir / "linkdir" / ".halvo");
    clear_project_anchor(dir / "linkdir");
    EXPECT_TRUE(fs::exists(dir / "elsewhere" / ".halvo" / "project.json"));
    EXPECT_EQ(logs.joined(), "");
}

}  // namespace
}  // namespace halvo::wiki
