// Identity stamping: the page id from path and text, the stamp that opens an existing block (and
// rewrites a blank key in place), the cases never stamped, and the skill document.
#include <gtest/gtest.h>

#include "core/yaml.hpp"
#include "support/test_support.hpp"
#include "watcher/stamp.hpp"

namespace halvo::watcher {
namespace {

using test::TempDir;

TEST(Stamp, PageIdsAreDerivedFromPathAndText) {
    EXPECT_EQ(*stamp_page_identity("notes/Plan.md", "Hello\n"),
              "---\nid: 60C3D2F7NH8YP1KGN5WTJQRK4P\ntitle: Plan\n---\n\nHello\n");
    EXPECT_EQ(*stamp_page_identity("Plan.md", ""),
              "---\nid: 3T1Q6H0171A4EM5C77RY555V20\ntitle: Plan\n---\n\n");
}

TEST(Stamp, ExistingBlockKeepsEveryLine) {
    std::string text = "---\ntitle: Kept\ntags: [a]\n---\nbody\n";
    auto out = stamp_page_identity("a.md", text);
    ASSERT_TRUE(out);
    EXPECT_EQ(*out,
              "---\nid: " + page_id_for("a.md", text) + "\ntitle: Kept\ntags: [a]\n---\nbody\n");

    std::string crlf = "---\r\ntitle: Kept\r\n---\r\nbody\r\n";
    EXPECT_EQ(*stamp_page_identity("a.md", crlf),
              "---\r\nid: " + page_id_for("a.md", crlf) + "\r\ntitle: Kept\r\n---\r\nbody\r\n");

    std::string bom = "\xEF\xBB\xBFHi\n";
    auto stamped = *stamp_page_identity("b.md", bom);
    EXPECT_EQ(stamped.rfind("\xEF\xBB\xBF---\nid: ", 0), 0u);
}

// A blank key is rewritten where it stands: a second key of the same name would make the block
// unreadable for good.
TEST(Stamp, BlankKeysAreReplacedNotDuplicated) {
    struct Case {
        std::string text;
    } cases[] = {{"---\ntitle:\n---\nx\n"},
                 {"---\ntitle: \"  \"\nother: 1\n---\nx\n"},
                 {"---\nid:\ntitle: Named\n---\nx\n"},
                 {"---\nid: ~\ntitle: ''\n---\nx\n"}};
    for (const auto& c : cases) {
        auto out = stamp_page_identity("dir/Note.md", c.text);
        ASSERT_TRUE(out) << c.text;
        auto split = split_front_matter(*out);
        ASSERT_TRUE(split) << *out;
        auto root =
            yaml::parse(out->substr(split->block_begin, split->block_end - split->block_begin));
        ASSERT_TRUE(root) << *out;
        int ids = 0, titles = 0;
        std::string title;
        for (const auto& [k, v] : root->map) {
            ids += k == "id";
            if (k == "title") {
                ++titles;
                title = v->text;
            }
        }
        EXPECT_EQ(ids, 1) << *out;
        EXPECT_EQ(titles, 1) << *out;
        EXPECT_FALSE(title.empty()) << *out;
    }
}

TEST(Stamp, NeverStamped) {
    TempDir dir;
    auto space = dir.path();
    std::filesystem::create_directories(space / "crm" / "records");
    test::write_text(space / "crm" / "_collection.yaml", "name: crm\n");
    EXPECT_FALSE(stamp_page_identity("a.md", "---\nid: ''\n---\n"));
    EXPECT_FALSE(stamp_page_identity("a.md", "---\nid: X\n---\n"));
    EXPECT_FALSE(stamp_page_identity("a.md", "---\n: [bad\n---\n"));
    EXPECT_FALSE(stamp_new_file(space, "a.md", "\xff\xfe not utf8"));
    EXPECT_FALSE(stamp_new_file(space, "crm/records/r1.md", "x"));
    EXPECT_FALSE(stamp_new_file(space, "AGENTS.md", "x"));
    EXPECT_FALSE(stamp_new_file(space, "docs/AGENTS.md", "x"));
    EXPECT_FALSE(stamp_new_file(space, ".halvo/x.md", "x"));
    EXPECT_FALSE(stamp_new_file(space, ".agents/skills/w/SKILL.md", "x"));
    EXPECT_FALSE(stamp_new_file(space, "notes.txt", "x"));
    EXPECT_TRUE(stamp_new_file(space, "records/loose.md", "x"));  // no collection above
}

TEST(Stamp, SkillFilesBecomeDocuments) {
    auto doc = stamp_skill_file("skills/writer/SKILL.md", "Write well.\n");
    ASSERT_TRUE(doc);
    auto split = split_front_matter(*doc);
    ASSERT_TRUE(split);
    auto root = yaml::parse(doc->substr(split->block_begin, split->block_end - split->block_begin));
    std::map<std::string, std::string> keys;
    for (const auto& [k, v] : root->map) keys[k] = v->text;
    EXPECT_EQ(keys["type"], "skill");
    EXPECT_EQ(keys["title"], "writer");
    EXPECT_EQ(keys["id"].size(), 26u);
    EXPECT_EQ(keys["created"], keys["updated"]);
    EXPECT_EQ(doc->substr(split->body_begin), "\nWrite well.\n");

    auto named =
        stamp_skill_file("skills/writer/SKILL.md", "---\nname: Editor\nlevel: 2\n---\nB\n");
    ASSERT_TRUE(named);
    EXPECT_NE(named->find("title: Editor\n"), std::string::npos);
    EXPECT_NE(named->find("level: 2\n"), std::string::npos);
    EXPECT_NE(stamp_skill_file("SKILL.md", "x")->find("title: SKILL\n"), std::string::npos);
    EXPECT_FALSE(stamp_skill_file("s/SKILL.md", "---\nid: 01ABC\n---\n"));
    // An unreadable block is left alone rather than dropped by the rebuild.
    EXPECT_FALSE(stamp_skill_file("s/SKILL.md", "---\n: [bad\n---\nbody\n"));
}

}  // namespace
}  // namespace halvo::watcher
