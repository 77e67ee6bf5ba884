// Saving uploads into a Space and into a home project's folder, indexed at once, against the real
// index: the stored path, reuse of the same bytes, the failures and what they leave behind.
#include <gtest/gtest.h>

#include <filesystem>

#include "core/error.hpp"
#include "core/hash.hpp"
#include "vault/file_rows.hpp"
#include "wiki/project_anchor.hpp"
#include "wiki/uploads.hpp"
#include "wiki_db_fixture.hpp"

namespace halvo::wiki {
namespace {
namespace fs = std::filesystem;

class UploadsDb : public test::WikiDbFixture {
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

TEST_F(UploadsDb, SaveInSpaceWritesAndIndexes) {
    auto space = add_space("docs");
    add_user();
    auto tag = hash::sha256_hex("png bytes").substr(0, 6);
    auto saved = save_upload_in_space(pool(), space, "shot.png", "png bytes");
    EXPECT_EQ(saved.upload_path, "uploads/shot-" + tag + ".png");
    EXPECT_EQ(saved.space_rel_path, saved.upload_path);
    EXPECT_EQ(saved.absolute_path, root / "docs" / saved.upload_path);
    EXPECT_EQ(saved.space_id, space);
    EXPECT_EQ(test::read_text(saved.absolute_path), "png bytes");
    auto row = vault::get_indexed_file(pool(), space, saved.upload_path);
    ASSERT_TRUE(row);
    EXPECT_EQ(row->content_hash, hash::sha256_hex("png bytes"));
    // The same file again: the same path, still one row.
    auto again = save_upload_in_space(pool(), space, "shot.png", "png bytes");
    EXPECT_EQ(again.absolute_path, saved.absolute_path);
    EXPECT_EQ(pool().query_one("select count(*) as n from files").int64("n"), 1);
}

TEST_F(UploadsDb, SaveInSpaceFailures) {
    auto space = add_space("docs");
    // No local identity: nothing is written.
    EXPECT_EQ(error_of([&] { save_upload_in_space(pool(), space, "a.txt", "x"); }),
              "no local identity — log in / complete onboarding first");
    EXPECT_FALSE(fs::exists(root / "docs" / "uploads"));
    add_user();
    EXPECT_EQ(error_of([&] { save_upload_in_space(pool(), space, "a.txt", ""); }), "empty file");
    EXPECT_NE(error_of([&] { save_upload_in_space(pool(), Uuid::v4(), "a.txt", "x"); }), "");
    EXPECT_EQ(pool().query_one("select count(*) as n from files").int64("n"), 0);
}

TEST_F(UploadsDb, SaveUploadAdoptsTheHomeProjectFolder) {
    auto space = add_space("store");
    auto hp = add_home_project("Q3 Plans", "uid-q3");
    store_in(hp, space);
    add_user();
    auto saved = save_upload(pool(), spaces::StorageServices{}, hp, "C:\\tmp\\notes", "hello");
    auto name = "notes-" + hash::sha256_hex("hello").substr(0, 6);
    EXPECT_EQ(saved.upload_path, "uploads/" + name);
    EXPECT_EQ(saved.space_rel_path, "q3-plans/uploads/" + name);
    EXPECT_EQ(saved.absolute_path, root / "store" / "q3-plans" / "uploads" / name);
    EXPECT_EQ(saved.space_id, space);
    EXPECT_EQ(test::read_text(saved.absolute_path), "hello");
    EXPECT_EQ(read_project_anchor(root / "store" / "q3-plans")->project_uid, "uid-q3");
    EXPECT_EQ(folder_slug(hp), "q3-plans");
    EXPECT_TRUE(vault::get_indexed_file(pool(), space, saved.space_rel_path));
    // Same bytes again: the same path; other bytes under the same name get their own name.
    EXPECT_EQ(save_upload(pool(), spaces::StorageServices{}, hp, "notes", "hello").space_rel_path,
              saved.space_rel_path);
    auto other = save_upload(pool(), spaces::StorageServices{}, hp, "notes", "other");
    EXPECT_NE(other.space_rel_path, saved.space_rel_path);
    EXPECT_EQ(pool().query_one("select count(*) as n from files").int64("n"), 2);
}

TEST_F(UploadsDb, SaveUploadFailures) {
    auto space = add_space("store");
    auto hp = add_home_project("Plans", "uid-plans");
    add_user();
    // An unknown project fails with the row-not-found error.
    EXPECT_NE(error_of([&] {
                  save_upload(pool(), spaces::StorageServices{}, Uuid::v4(), "a", "x");
              }).find("no rows"),
              std::string::npos);
    store_in(hp, space);
    std::string big(kMaxUploadBytes + 1, 'x');
    EXPECT_EQ(error_of([&] { save_upload(pool(), spaces::StorageServices{}, hp, "a.bin", big); }),
              "file too large (26214401 bytes; max 26214400)");
    EXPECT_EQ(error_of([&] { save_upload(pool(), spaces::StorageServices{}, hp, "a.bin", ""); }),
              "empty file");
    // Neither refusal adopted (or created) the project's folder.
    EXPECT_FALSE(fs::exists(root / "store" / "plans"));
    // The folder its name proposes belongs to another project: refused, nothing written there.
    add_home_project("Other", "uid-other");
    fs::create_directories(root / "store" / "plans");
    write_project_anchor(root / "store" / "plans", "uid-other", "Other");
    EXPECT_EQ(error_of([&] { save_upload(pool(), spaces::StorageServices{}, hp, "a.bin", "x"); }),
              "\"Plans\" cannot claim its folder: \"plans\" in this space belongs to another "
              "project. Rename one of them.");
    EXPECT_FALSE(fs::exists(root / "store" / "plans" / "uploads"));
    EXPECT_EQ(pool().query_one("select count(*) as n from files").int64("n"), 0);
}

}  // namespace
}  // namespace halvo::wiki
