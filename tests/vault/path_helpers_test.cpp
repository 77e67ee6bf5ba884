// Name tests over Space-relative paths (agent data, kinds, local-only reasons, LIKE patterns) and
// the Space file listing with its ignore rules.
#include <gtest/gtest.h>

#include <algorithm>

#include "support/test_support.hpp"
#include "vault/path_helpers.hpp"

namespace halvo::vault {
namespace {

namespace fs = std::filesystem;
using K = PathKind::Kind;

TEST(PathHelpers, AgentDataPaths) {
    for (const char* yes : {".agents/notes/data.json", ".agents/apps/board/state.json",
                            "work/.agents/blob.bin", "x/.agents"})
        EXPECT_TRUE(is_agent_data_path(yes)) << yes;
    for (const char* no :
         {".agents/notes/plan.md", ".agents/apps/board/index.html", ".agents/apps/board/app.openui",
          "apps/board/index.html", ".Agents/x.json"})
        EXPECT_FALSE(is_agent_data_path(no)) << no;
}

TEST(PathHelpers, HtmlEscape) {
    EXPECT_EQ(html_escape("a<b & c"), "a&lt;b &amp; c");
    EXPECT_EQ(html_escape("\"w\""), "&quot;w&quot;");
    EXPECT_EQ(html_escape("&amp;"), "&amp;amp;");
    EXPECT_EQ(html_escape("it's"), "it's");
    EXPECT_EQ(html_escape(""), "");
}

TEST(PathHelpers, LocalOnlyReasons) {
    struct Case {
        const char* path;
        std::uint64_t size;
        std::optional<std::string_view> reason;
    };
    const Case cases[] = {
        {"notes.md", 26'214'400, std::nullopt},
        {"notes.md", 26'214'401, "oversize"},
        {"notes.MD", 30ull << 20, std::nullopt},
        {"clip.mp4", 1'073'741'824, std::nullopt},
        {"clip.mp4", 1'073'741'825, "oversize"},
        {".env", 2ull << 30, "oversize"},
        {"a/b/.env.staging", 1, "secret"},
        {".env", 1, "secret"},
        {".env.", 1, "secret"},
        {".envrc", 1, std::nullopt},
        {".env-local", 1, std::nullopt},
        {".agents/runs/log.json", 1, "agent-data"},
        {".agents/notes.md", 1, std::nullopt},
        {".agents/apps/tasks/index.html", 1, std::nullopt},
        {".agents/apps/tasks/style.css", 1, "agent-data"},
        {"channels", 1, "derived"},
        {"channels/general/2024.md", 1, "derived"},
        {"channelsx", 1, std::nullopt},
        {"team/channels/a.md", 1, std::nullopt},
        {"", 0, std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(local_only_reason(c.path, c.size), c.reason) << c.path;

    KeptLocalMap kept;
    kept.by_key["notes/plan.md"] = "notes/plan.md";
    EXPECT_TRUE(stays_local(kept, "Notes/Plan.md", 1));
    EXPECT_FALSE(stays_local(kept, "clip.mp4", 30ull << 20));
    kept.halvo_remote = false;
    EXPECT_TRUE(stays_local(kept, "clip.mp4", 30ull << 20));
    EXPECT_FALSE(stays_local(kept, "big.md", 20ull << 20));
}

TEST(PathHelpers, LikePatterns) {
    EXPECT_EQ(escape_like_pattern("my_notes"), "my\\_notes/%");
    EXPECT_EQ(escape_like_pattern("100%/"), "100\\%/%");
    EXPECT_EQ(escape_like_pattern("a\\b"), "a\\\\b/%");
}

TEST(PathHelpers, ClassifiesPathsByKindAndCollectionFiles) {
    test::TempDir dir;
    const auto root = dir.path();
    fs::create_directories(root / "crm");
    test::write_text(root / "crm/_collection.yaml", "name: CRM\n");
    fs::create_directories(root / "venv");
    test::write_text(root / "venv/pyvenv.cfg", "");
    fs::create_directories(root / "dirs/_collection.yaml");  // a folder of that name does not count
    struct Case {
        const char* path;
        PathKind kind;
    };
    const Case cases[] = {
        {"_collection.yaml", {K::CollectionFile, ""}},
        {"crm/_collection.yaml", {K::CollectionFile, "crm"}},
        {"nope/_collection.yaml", {K::CollectionFile, "nope"}},
        {"crm/records/01.md", {K::MemberPage, "crm"}},
        {"other/records/01.md", {K::Page, ""}},
        {"crm/records/old/a.md", {K::Page, ""}},
        {"crm/_views/board.yml", {K::ViewFile, "crm"}},
        {"crm/_views/board.yaml", {K::ViewFile, "crm"}},
        {"crm/_views/readme.md", {K::Page, ""}},
        {"crm/_views/board.YAML", {K::Other, ""}},
        {"other/_views/board.yaml", {K::Other, ""}},
        {"dirs/records/a.md", {K::Page, ""}},
        {".agents/plan.md", {K::Other, ""}},
        {"notes/.halvo/x.md", {K::Other, ""}},
        {"AGENTS.md", {K::Other, ""}},
        {"docs/AGENTS.md", {K::Other, ""}},
        {"docs/Agents.md", {K::Page, ""}},
        {"venv/lib/readme.md", {K::Other, ""}},
        {"README.MD", {K::Other, ""}},
    };
    for (const auto& c : cases) EXPECT_EQ(classify_path(root, c.path), c.kind) << c.path;
}

TEST(PathHelpers, ListsSpaceFilesSkippingIgnoredNamesOnlyBelowTheRoot) {
    test::TempDir dir;
    // A Space kept under a folder named ".cache" is still listed: only names below it count.
    const auto root = dir.path() / ".cache" / "space";
    fs::create_directories(root / "notes");
    test::write_text(root / "notes/a.md", "a");
    test::write_text(root / "b.md", "b");
    for (const char* junk : {"x.tmp", "~$doc.docx", ".~lock.a.odt#", ".DS_Store", "c.md~"})
        test::write_text(root / junk, "");
    fs::create_directories(root / "node_modules/p");
    test::write_text(root / "node_modules/p/i.js", "");
    fs::create_directories(root / ".git");
    test::write_text(root / ".git/HEAD", "");
    fs::create_directories(root / "env");
    test::write_text(root / "env/pyvenv.cfg", "");
    test::write_text(root / "env/x.md", "");
    fs::create_symlink(root / "notes", root / "linked");
    auto files = list_space_files(root);
    std::sort(files.begin(), files.end());
    EXPECT_EQ(files, (std::vector<std::string>{"b.md", "notes/a.md"}));
}

TEST(PathHelpers, TransientNamesFollowTheirLengthRules) {
    const std::vector<std::pair<std::string, bool>> cases = {
        {"~", false},          {"a~", true},        {"~$x.docx", true},  {".~lock.r.odt#", true},
        {".~lock.", false},    {".DS_Store", true}, {"Thumbs.db", true}, {"desktop.ini", true},
        {".tmp", true},        {"a.swp", true},     {"b.swo", true},     {".crdownload", true},
        {"crdownload", false}, {"f.partial", true}, {"partial", false},  {"notes.md", false},
        {".git", false},       {"tmp", false},
    };
    for (const auto& [name, transient] : cases)
        EXPECT_EQ(is_transient_name(name), transient) << name;
    // The tool folders are ignored by name, not as transient names.
    EXPECT_TRUE(is_ignored_name("node_modules"));
    EXPECT_FALSE(is_ignored_name("~"));
}

TEST(PathHelpers, CrossesSymlinkRecordsTheLink) {
    test::TempDir dir;
    const auto root = dir.path();
    fs::create_directories(root / ".git");
    fs::create_directories(root / "docs/real");
    test::write_text(root / "docs/real/a.md", "");
    fs::create_directory_symlink(root / "docs/real", root / "docs/linked");
    EXPECT_TRUE(crosses_symlink(root, "docs/linked/a.md"));
    EXPECT_EQ(test::read_text(root / ".git/kaddis-skipped-links"), "docs/linked\n");
    EXPECT_FALSE(crosses_symlink(root, "docs/real/a.md"));
    EXPECT_FALSE(crosses_symlink(root, "docs/real/missing.md"));
}

}  // namespace
}  // namespace halvo::vault
