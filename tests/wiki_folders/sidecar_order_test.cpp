// Folder sidecars and the tree order through the dispatcher against real Spaces: the sidecar's
// written and read forms, its index rows and commits, links refused, and the order, favourites
// band and flags of `tree_order`, which a reindex leaves alone.
#include "folders_fixture.hpp"
#include "reindex/head_reindex.hpp"
#include "wiki/folder_sidecar.hpp"

namespace halvo::wiki::testing {
namespace {

using dispatch::testing::err;
using dispatch::testing::ok;

class Sidecar : public FoldersFixture {};

TEST_F(Sidecar, AppearanceAndArchiveCarryEachOtherAndTheLastClearRemovesTheFile) {
    fs::create_directories(folder(space) / "a/b");
    // A slash at either end names the same folder.
    EXPECT_EQ(cmd("set_folder_appearance",
                  with(space, {{"dirRel", "/a/b/"}, {"icon", "star"}, {"iconColor", "#f00"}})),
              ok("null"));
    EXPECT_EQ(read(space, "a/b/.folder.yaml"), "icon: star\nicon_color: '#f00'\n");
    EXPECT_TRUE(has_row(space, "a/b/.folder.yaml"));
    EXPECT_NE(log(space).find("a/b/.folder.yaml"), std::string::npos) << log(space);

    EXPECT_EQ(cmd("set_folder_archived", with(space, {{"dirRel", "a/b"}, {"archived", true}})),
              ok("null"));
    EXPECT_EQ(read(space, "a/b/.folder.yaml"), "icon: star\nicon_color: '#f00'\narchived: true\n");
    // A new appearance replaces icon and colour (the colour left out goes) and keeps the flag.
    EXPECT_EQ(cmd("set_folder_appearance", with(space, {{"dirRel", "a/b"}, {"icon", "moon"}})),
              ok("null"));
    EXPECT_EQ(read(space, "a/b/.folder.yaml"), "icon: moon\narchived: true\n");
    EXPECT_EQ(cmd("set_folder_appearance",
                  with(space, {{"dirRel", "a/b"}, {"icon", nullptr}, {"iconColor", nullptr}})),
              ok("null"));
    EXPECT_EQ(read(space, "a/b/.folder.yaml"), "archived: true\n");

    // Nothing left to store: the file goes, with its row, in a commit of its own.
    EXPECT_EQ(cmd("set_folder_archived", with(space, {{"dirRel", "a/b"}, {"archived", false}})),
              ok("null"));
    EXPECT_FALSE(fs::exists(folder(space) / "a/b/.folder.yaml"));
    EXPECT_FALSE(has_row(space, "a/b/.folder.yaml"));
    EXPECT_EQ(run("git -C '" + folder(space).string() + "' ls-files a"), "");
    // Again on a folder without a sidecar: nothing to do.
    EXPECT_EQ(cmd("set_folder_archived", with(space, {{"dirRel", "a/b"}, {"archived", false}})),
              ok("null"));
    // No temporary file is left beside the sidecar.
    for (const auto& e : fs::directory_iterator(folder(space) / "a/b")) ADD_FAILURE() << e.path();
}

TEST_F(Sidecar, HandWrittenSidecarsReadByTheirForm) {
    fs::create_directories(folder(space) / "f");
    const auto sidecar = folder(space) / "f/.folder.yaml";
    struct Case {
        std::string text;
        std::optional<records::FolderAppearance> read;
    };
    const std::vector<Case> cases = {
        {"path: elsewhere\nicon: x\nother: 1\n", records::FolderAppearance{"f", "x", {}, {}}},
        {"archived: false\n", records::FolderAppearance{"f", {}, {}, false}},
        {"icon: ''\n", records::FolderAppearance{"f", "", {}, {}}},
        {"archived: yes\nicon: x\n", std::nullopt},
        {"icon: a\nicon: b\n", std::nullopt},
        {"- icon\n", std::nullopt},
        {"", std::nullopt},
        {"icon: \xff\n", std::nullopt},
    };
    for (const auto& c : cases) {
        test::write_text(sidecar, c.text);
        auto got = read_folder_meta(folder(space), "f");
        ASSERT_EQ(got.has_value(), c.read.has_value()) << c.text;
        if (got) {
            EXPECT_EQ(rec::write(*got), rec::write(*c.read)) << c.text;
        }
    }

    // A non-boolean flag counts as no sidecar: the appearance is written alone...
    test::write_text(sidecar, "archived: yes\nicon: old\n");
    EXPECT_EQ(cmd("set_folder_appearance", with(space, {{"dirRel", "f"}, {"icon", "new"}})),
              ok("null"));
    EXPECT_EQ(read(space, "f/.folder.yaml"), "icon: new\n");
    // ...and so is the flag; a false flag read back is never written.
    test::write_text(sidecar, "archived: yes\nicon: old\n");
    EXPECT_EQ(cmd("set_folder_archived", with(space, {{"dirRel", "f"}, {"archived", true}})),
              ok("null"));
    EXPECT_EQ(read(space, "f/.folder.yaml"), "archived: true\n");
    test::write_text(sidecar, "icon: i\narchived: false\n");
    EXPECT_EQ(cmd("set_folder_appearance", with(space, {{"dirRel", "f"}, {"iconColor", "red"}})),
              ok("null"));
    EXPECT_EQ(read(space, "f/.folder.yaml"), "icon_color: red\n");
    // The empty icon is a value and keeps the file.
    EXPECT_EQ(cmd("set_folder_appearance", with(space, {{"dirRel", "f"}, {"icon", ""}})),
              ok("null"));
    EXPECT_EQ(read_folder_meta(folder(space), "f")->icon, std::optional<std::string>(""));
}

TEST_F(Sidecar, RefusalsTouchNothing) {
    EXPECT_EQ(cmd("set_folder_appearance", with(space, {{"dirRel", "//"}, {"icon", "x"}})),
              err("cannot style the root"));
    EXPECT_EQ(cmd("set_folder_archived", with(space, {{"dirRel", ""}, {"archived", true}})),
              err("cannot archive the root"));
    EXPECT_EQ(cmd("set_folder_archived", with(space, {{"dirRel", "a/../b"}, {"archived", true}})),
              err("invalid path: \"a/../b\""));
    EXPECT_FALSE(cmd("set_folder_archived", with(space, {{"dirRel", "a"}})).ok);
    EXPECT_FALSE(cmd("set_folder_appearance", with(space, {{"dirRel", "a"}, {"icon", 3}})).ok);
    EXPECT_EQ(cmd("set_folder_archived",
                  {{"projectId", Uuid::v4().hyphenated()}, {"dirRel", "a"}, {"archived", true}}),
              err("no rows returned by a query that expected to return at least one row"));
    // A folder that is not there: a write fails with the system's error and makes no folder; a
    // clear has nothing to do.
    auto missing =
        cmd("set_folder_archived", with(space, {{"dirRel", "gone"}, {"archived", true}}));
    EXPECT_EQ(missing, err("No such file or directory"));
    EXPECT_FALSE(fs::exists(folder(space) / "gone"));
    EXPECT_EQ(cmd("set_folder_archived", with(space, {{"dirRel", "gone"}, {"archived", false}})),
              ok("null"));
}

TEST_F(Sidecar, ASidecarIsNeverWrittenThroughALink) {
    test::TempDir outside{"halvo-outside"};
    test::write_text(outside / "victim.yaml", "keep\n");
    fs::create_directories(folder(space) / "f");
    fs::create_symlink(outside / "victim.yaml", folder(space) / "f/.folder.yaml");
    EXPECT_FALSE(cmd("set_folder_archived", with(space, {{"dirRel", "f"}, {"archived", true}})).ok);
    EXPECT_EQ(test::read_text(outside / "victim.yaml"), "keep\n");
    // A folder that is itself a link out of the Space is not written into either.
    fs::create_directory_symlink(outside.path(), folder(space) / "out");
    EXPECT_FALSE(cmd("set_folder_appearance", with(space, {{"dirRel", "out"}, {"icon", "x"}})).ok);
    EXPECT_FALSE(fs::exists(outside / ".folder.yaml"));
    // Nor is a sidecar behind such a link removed.
    test::write_text(outside / ".folder.yaml", "icon: theirs\n");
    EXPECT_FALSE(
        cmd("set_folder_archived", with(space, {{"dirRel", "out"}, {"archived", false}})).ok);
    EXPECT_EQ(test::read_text(outside / ".folder.yaml"), "icon: theirs\n");
}

class TreeOrder : public FoldersFixture {
  protected:
    json rows() {
        auto a = cmd("list_tree_order", with(space, {}));
        EXPECT_TRUE(a.ok) << a.body;
        json by_key = json::object();
        for (auto& r : json::parse(a.body)) by_key[r["item_key"].get<std::string>()] = r;
        return by_key;
    }
};

TEST_F(TreeOrder, OrderFavouritesAndFlagsEachChangeTheirOwnColumn) {
    EXPECT_EQ(cmd("list_tree_order", with(space, {})), ok("[]"));
    EXPECT_EQ(cmd("set_tree_order", with(space, {{"keys", {"doc:a", "dir:b", "file:c"}}})),
              ok("null"));
    EXPECT_EQ(cmd("set_tree_order", with(space, {{"keys", {"file:c", "doc:a", "file:c"}}})),
              ok("null"));
    EXPECT_EQ(cmd("set_tree_order", with(space, {{"keys", json::array()}})), ok("null"));
    auto r = rows();
    EXPECT_EQ(r["file:c"]["position"], 2);  // the last occurrence wins
    EXPECT_EQ(r["doc:a"]["position"], 1);
    EXPECT_EQ(r["dir:b"]["position"], 1);  // not named: left as it was

    // The wire form: snake_case keys in the declared order.
    auto listed = json::parse(cmd("list_tree_order", with(space, {})).body);
    std::vector<std::string> keys;
    for (auto it = listed[0].begin(); it != listed[0].end(); ++it) keys.push_back(it.key());
    auto text = cmd("list_tree_order", with(space, {})).body;
    EXPECT_LT(text.find("\"item_key\""), text.find("\"position\""));
    EXPECT_LT(text.find("\"full_width\""), text.find("\"fav_position\""));
    EXPECT_LT(text.find("\"fav_position\""), text.find("\"archived\""));

    // Favourites: the order never bookmarks, a bookmark cleared keeps its place.
    EXPECT_EQ(cmd("set_bookmark", with(space, {{"itemKey", "doc:a"}, {"bookmarked", true}})),
              ok("null"));
    EXPECT_EQ(cmd("set_favorites_order", with(space, {{"keys", {"doc:new", "doc:a"}}})),
              ok("null"));
    EXPECT_EQ(cmd("set_bookmark", with(space, {{"itemKey", "doc:a"}, {"bookmarked", false}})),
              ok("null"));
    EXPECT_EQ(cmd("set_bookmark", with(space, {{"itemKey", "doc:a"}, {"bookmarked", true}})),
              ok("null"));
    r = rows();
    EXPECT_EQ(r["doc:a"]["fav_position"], 1);
    EXPECT_EQ(r["doc:a"]["bookmarked"], true);
    EXPECT_EQ(r["doc:a"]["position"], 1);
    EXPECT_EQ(r["doc:new"]["bookmarked"], false);
    EXPECT_EQ(r["doc:new"]["fav_position"], 0);
    EXPECT_TRUE(r["dir:b"]["fav_position"].is_null());

    // A flag on an item without a row makes one at position 0; any key text is stored as sent.
    EXPECT_EQ(cmd("set_full_width", with(space, {{"itemKey", ""}, {"fullWidth", true}})),
              ok("null"));
    EXPECT_EQ(cmd("set_item_archived", with(space, {{"itemKey", "file:c"}, {"archived", true}})),
              ok("null"));
    r = rows();
    EXPECT_EQ(r[""], (json{{"item_key", ""},
                           {"position", 0},
                           {"bookmarked", false},
                           {"full_width", true},
                           {"fav_position", nullptr},
                           {"archived", false}}));
    EXPECT_EQ(r["file:c"]["archived"], true);
    EXPECT_EQ(r["file:c"]["position"], 2);

    // The table is nobody's derivation: a reindex of the Space leaves every row as it was.
    put(space, {{"a.md", "---\nid: a\n---\nA\n"}});
    const auto before = cmd("list_tree_order", with(space, {})).body;
    reindex::reindex_from_head(pool(), workspace, space);
    EXPECT_EQ(cmd("list_tree_order", with(space, {})).body, before);
}

TEST_F(TreeOrder, BadArgumentsAndUnknownSpaces) {
    const auto nobody = Uuid::v4().hyphenated();
    EXPECT_EQ(cmd("list_tree_order", {{"projectId", nobody}}), ok("[]"));
    // An unknown Space: the foreign key refuses, and the whole list is rolled back.
    EXPECT_FALSE(cmd("set_tree_order", {{"projectId", nobody}, {"keys", {"a"}}}).ok);
    EXPECT_FALSE(
        cmd("set_bookmark", {{"projectId", nobody}, {"itemKey", "a"}, {"bookmarked", true}}).ok);
    EXPECT_EQ(pool().query_one("select count(*) as n from tree_order").int64("n"), 0);
    for (const auto& bad : {json{{"keys", {1}}}, json{{"keys", "a"}}, json::object()})
        EXPECT_FALSE(cmd("set_tree_order", with(space, bad)).ok) << bad;
    EXPECT_FALSE(cmd("set_full_width", with(space, {{"itemKey", "a"}, {"fullWidth", "yes"}})).ok);
    EXPECT_FALSE(cmd("set_tree_order", {{"projectId", "nope"}, {"keys", json::array()}}).ok);
    EXPECT_EQ(pool().query_one("select count(*) as n from tree_order").int64("n"), 0);
}

}  // namespace
}  // namespace halvo::wiki::testing
