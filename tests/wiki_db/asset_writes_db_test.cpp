// Asset writes against the real index: one content-named file per bytes and extension under
// `attachments`, the refusals in their order, and the command on both of its argument roads.
#include <gtest/gtest.h>

#include <filesystem>
#include <nlohmann/json.hpp>

#include "core/error.hpp"
#include "core/hash.hpp"
#include "core/text.hpp"
#include "db/app_state.hpp"
#include "dispatch/context_helpers.hpp"
#include "dispatch/invoke_helpers.hpp"
#include "vault/file_rows.hpp"
#include "wiki/asset_writes.hpp"
#include "wiki_db_fixture.hpp"

namespace halvo::wiki {
namespace {
namespace fs = std::filesystem;

class AssetWritesDb : public test::WikiDbFixture {
  protected:
    std::string error_of(const std::function<void()>& fn) {
        try {
            fn();
        } catch (const std::exception& e) {
            return display_chain(e);
        }
        return "";
    }
};

TEST_F(AssetWritesDb, StoresOncePerContentAndExtension) {
    auto space = add_space("docs");
    add_user();
    auto sha = hash::sha256_hex("png bytes");
    for (auto ext : {".PNG", "png", " png ", "..png"})
        EXPECT_EQ(write_asset(pool(), space, "png bytes", ext), "attachments/" + sha + ".png")
            << ext;
    auto file = root / "docs" / "attachments" / (sha + ".png");
    EXPECT_EQ(test::read_text(file), "png bytes");
    EXPECT_TRUE(vault::get_indexed_file(pool(), space, "attachments/" + sha + ".png"));
    // An existing file under the name is kept as it is.
    auto before = fs::last_write_time(file);
    write_asset(pool(), space, "png bytes", "png");
    EXPECT_EQ(fs::last_write_time(file), before);
    EXPECT_NE(write_asset(pool(), space, "png bytes", "jpg"),
              write_asset(pool(), space, "png bytes", "jpeg"));
    // No temporary is left beside the stored files.
    std::size_t entries = 0;
    for (auto& e : fs::directory_iterator(root / "docs" / "attachments")) {
        ++entries;
        EXPECT_FALSE(text::ends_with(e.path().filename().string(), ".tmp")) << e.path();
    }
    EXPECT_EQ(entries, 3u);
}

TEST_F(AssetWritesDb, RefusalsComeBeforeAnyLookup) {
    auto space = add_space("docs");
    // No local identity yet, and an unknown Space: the argument checks still come first.
    for (auto [ext, text] : std::vector<std::pair<std::string, std::string>>{
             {"tar.gz", "unsupported file type: .tar.gz"},
             {"svg", "unsupported file type: .svg"},
             {"jpe", "unsupported file type: .jpe"},
             {"", "unsupported file type: ."}})
        EXPECT_EQ(error_of([&] { write_asset(pool(), Uuid::v4(), "x", ext); }), text);
    EXPECT_EQ(error_of([&] { write_asset(pool(), Uuid::v4(), "", "exe"); }),
              "unsupported file type: .exe");
    EXPECT_EQ(error_of([&] { write_asset(pool(), Uuid::v4(), "", "png"); }), "empty file");
    std::string big(kMaxAssetBytes + 1, 'x');
    EXPECT_EQ(error_of([&] { write_asset(pool(), space, big, "png"); }),
              "file too large (26214401 bytes; max 26214400)");
    EXPECT_EQ(error_of([&] { write_asset(pool(), space, "x", "png"); }),
              "no local identity — log in / complete onboarding first");
    EXPECT_FALSE(fs::exists(root / "docs" / "attachments"));
    add_user();
    big.pop_back();
    EXPECT_EQ(write_asset(pool(), space, big, "png"),
              "attachments/" + hash::sha256_hex(big) + ".png");
}

TEST_F(AssetWritesDb, CommandTakesRawBytesOrBase64) {
    auto space = add_space("docs");
    add_user();
    auto state = std::make_shared<db::AppState>(db::AppState{pool()});
    auto app = dispatch::testing::make_app(dispatch::testing::handler_of(&register_asset_commands),
                                           {}, dispatch::testing::context_with(state));
    auto path = "\"attachments/" + hash::sha256_hex("raw bytes") + ".pdf\"";
    shell::InvokeRequest raw{
        .command = "write_asset",
        .payload = "raw bytes",
        .raw_payload = true,
        .headers = {{"x-project-id", space.hyphenated()}, {"x-asset-ext", "PDF"}},
        .window_label = "main"};
    EXPECT_EQ(dispatch::testing::call(app, raw), dispatch::testing::ok(path));
    auto json = R"({"projectId":")" + space.hyphenated() + R"(","ext":"pdf","bytes":")" +
                text::base64_encode("raw bytes") + R"("})";
    EXPECT_EQ(dispatch::testing::call(app, "write_asset", json), dispatch::testing::ok(path));
    // A JSON array of numbers is not a byte road.
    auto numbers = R"({"projectId":")" + space.hyphenated() + R"(","ext":"pdf","bytes":[1,2]})";
    EXPECT_FALSE(dispatch::testing::call(app, "write_asset", numbers).ok);
    raw.headers.erase("x-asset-ext");
    EXPECT_EQ(dispatch::testing::call(app, raw),
              dispatch::testing::err("missing x-asset-ext header"));
}

}  // namespace
}  // namespace halvo::wiki
