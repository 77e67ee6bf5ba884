// Attachment import for agent sessions against the real index and the fake cloud: links read from
// the thread's last messages, attachments downloaded once and remembered, upload links resolved in
// the home project's folder, and every failure an entry without a path.
#include <gtest/gtest.h>

#include <filesystem>

#include "core/hash.hpp"
#include "fakes/cloud/blob_routes.hpp"
#include "fakes/cloud/signed_in.hpp"
#include "wiki/attachment_import.hpp"
#include "wiki_db_fixture.hpp"

namespace halvo::wiki {
namespace {
namespace fs = std::filesystem;

TEST(AttachmentLinks, ReadLabelsIdsAndPaths) {
    auto refs = attachment_link_refs(
        "see [creative.png](attachment:ab12) and [](attachment:x_9-Z) again [dup](attachment:ab12) "
        "[bad](attachment:a.b) [long](attachment:" +
        std::string(129, 'a') + ")");
    ASSERT_EQ(refs.size(), 2u);
    EXPECT_EQ(refs[0], (std::pair<std::string, std::string>{"creative.png", "ab12"}));
    EXPECT_EQ(refs[1], (std::pair<std::string, std::string>{"attachment", "x_9-Z"}));
    auto uploads = upload_link_refs(
        "[a](upload:uploads/x.png) [b](upload:notes/y.png) [c](upload:uploads/../z) "
        "[d](upload:uploads/x.png)");
    ASSERT_EQ(uploads.size(), 1u);
    EXPECT_EQ(uploads[0], (std::pair<std::string, std::string>{"a", "uploads/x.png"}));
}

class AttachmentImportDb : public test::WikiDbFixture {
  protected:
    void SetUp() override {
        WikiDbFixture::SetUp();
        cloud.emplace("org_a");
        routes.emplace(cloud->fake, store);
        space = add_space("store");
        hp = add_home_project("Q3 Plans", "uid-q3");
        store_in(hp, space);
        add_user();
        channel =
            pool()
                .query_one("insert into channels (home_project_id) values ($1) returning id", {hp})
                .uuid("id");
    }
    void TearDown() override {
        routes.reset();
        cloud.reset();
        WikiDbFixture::TearDown();
    }
    void say(const std::string& content) {
        pool().execute(
            "insert into messages (channel_id, channel_seq, author_type, author_id, content, "
            "client_msg_id) values ($1, $2, 'human', 'u', $3, gen_random_uuid())",
            {channel, ++seq, content});
    }
    std::vector<AttachedFile> resolve() {
        return resolve_attached_files(
            *cloud->access, pool(), spaces::StorageServices{}, {std::nullopt, channel},
            [&](const Uuid& s, const std::string& rel) { notified.emplace_back(s, rel); });
    }
    std::size_t downloads() { return cloud->fake.count("GET", "/attachments/ab12"); }

    std::optional<fakes::SignedInCloud> cloud;
    fakes::FakeObjectStore store;
    std::optional<fakes::BlobRoutes> routes;
    Uuid space, hp, channel;
    std::int64_t seq = 0;
    std::vector<std::pair<Uuid, std::string>> notified;
};

TEST_F(AttachmentImportDb, DownloadsOnceAndReusesTheStoredFile) {
    routes->set_attachment("ab12", "png bytes", "image/png");
    say("[old.png](attachment:ab12)");
    say("look at [creative.png](attachment:ab12) and [x](upload:uploads/x.png)");
    auto files = resolve();
    auto name = "uploads/creative-" + hash::sha256_hex("png bytes").substr(0, 6) + ".png";
    ASSERT_EQ(files.size(), 2u);
    // Upload links first; the missing upload has no path.
    EXPECT_EQ(files[0].reference, "uploads/x.png");
    EXPECT_FALSE(files[0].absolute_path);
    EXPECT_EQ(files[1].label, "creative.png");  // the newest message's label
    ASSERT_TRUE(files[1].absolute_path);
    EXPECT_EQ(*files[1].absolute_path, root / "store" / "q3-plans" / name);
    EXPECT_EQ(test::read_text(*files[1].absolute_path), "png bytes");
    EXPECT_EQ(pool()
                  .query_one("select rel_path from attachment_uploads where attachment_id = 'ab12'")
                  .text("rel_path"),
              name);
    EXPECT_EQ(notified, (std::vector<std::pair<Uuid, std::string>>{{space, "q3-plans/" + name}}));
    EXPECT_EQ(downloads(), 1u);

    // Stored and present: no request. Deleted: downloaded again onto the same name.
    EXPECT_EQ(resolve()[1].absolute_path, files[1].absolute_path);
    EXPECT_EQ(downloads(), 1u);
    fs::remove(*files[1].absolute_path);
    EXPECT_EQ(resolve()[1].absolute_path, files[1].absolute_path);
    EXPECT_EQ(downloads(), 2u);
    // The upload link now resolves once its file exists.
    test::write_text(root / "store" / "q3-plans" / "uploads" / "x.png", "x");
    EXPECT_TRUE(resolve()[0].absolute_path);
}

TEST_F(AttachmentImportDb, FailuresLeaveEntriesWithoutPath) {
    say("[a](attachment:missing) [b](attachment:empty) [](attachment:big)");
    routes->set_attachment("empty", "");
    routes->set_attachment("big", std::string(26'214'401, 'x'));
    auto files = resolve();
    ASSERT_EQ(files.size(), 3u);
    for (const auto& f : files) EXPECT_FALSE(f.absolute_path) << f.reference;
    EXPECT_EQ(files[2].label, "attachment");
    EXPECT_TRUE(notified.empty());
    // No link at all: nothing is read beyond the messages.
    pool().execute("delete from messages");
    say("no links here");
    EXPECT_TRUE(resolve().empty());
    // A thread with neither channel nor home project.
    EXPECT_TRUE(
        resolve_attached_files(*cloud->access, pool(), spaces::StorageServices{}, {}, nullptr)
            .empty());
}

}  // namespace
}  // namespace halvo::wiki
