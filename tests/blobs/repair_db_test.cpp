// The repair sweep against the real server: owed digests re-queue the rows whose files still hold
// the bytes, else go up from the park cache; everything else is left alone.
#include <gtest/gtest.h>

#include "blob_test_support.hpp"
#include "blobs/repair.hpp"
#include "support/local_index_fixture.hpp"
#include "support/target_log_capture.hpp"

using namespace halvo;
using fakes::Answer;

namespace {

class Repair : public test::LocalIndexFixture {
  protected:
    void SetUp() override {
        LocalIndexFixture::SetUp();
        world.emplace();
        auto ws =
            pool()
                .query_one(
                    "insert into workspaces (name, root_path) values ('W', '/w') returning id")
                .uuid("id");
        pool().execute(
            "insert into projects (id, workspace_id, name, slug, mode) values ($1, $2, 's', 's', "
            "'managed')",
            {world->space_id, ws});
    }
    void TearDown() override {
        world.reset();
        LocalIndexFixture::TearDown();
    }
    void row(const std::string& rel, const std::string& sha, bool uploaded,
             bool local_only = false) {
        pool().execute(
            "insert into files (project_id, rel_path, content_hash, blob_sha256, blob_uploaded, "
            "local_only) values ($1, $2, 'h', $3, $4, $5)",
            {world->space_id, rel, sha, uploaded, local_only});
    }
    bool uploaded(const std::string& rel) {
        return pool()
            .query_one("select blob_uploaded from files where project_id = $1 and rel_path = $2",
                       {world->space_id, rel})
            .boolean("blob_uploaded");
    }
    void sweep() {
        blobs::repair_blob_uploads(*world->access, pool(), world->space, progress, world->space_id);
    }
    std::optional<test::BlobWorld> world;
    blobs::SyncProgress progress;
};

}  // namespace

TEST_F(Repair, RequeuesFilesThatHoldTheBytesElseUploadsFromTheCache) {
    std::string held = "held bytes", parked = "parked bytes", pointer_only = "gone bytes";
    auto h = hash::sha256_hex(held), p = hash::sha256_hex(parked),
         g = hash::sha256_hex(pointer_only);
    test::write_bytes(world->space / "a.bin", held);
    test::write_bytes(world->space / "b.bin", held);
    test::write_bytes(world->space / "c.bin", held);  // local only: never re-queued
    test::write_bytes(world->space / "d.bin", "edited since");
    test::write_bytes(world->space / "e.bin", test::pointer_text(pointer_only));
    test::write_bytes(blobs::blob_cache_entry(world->space, p), parked);
    row("a.bin", h, true);
    row("b.bin", h, true);
    row("c.bin", h, true, true);
    row("d.bin", p, true);
    row("e.bin", g, true);
    for (auto d : {h, p, g}) world->routes.owe(world->space_id.hyphenated(), d);
    std::string upper = h;
    for (auto& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    world->routes.owe(world->space_id.hyphenated(), upper);
    world->routes.owe(world->space_id.hyphenated(), h.substr(1));

    test::TargetLogCapture log("halvo_lib::blobs");
    sweep();
    EXPECT_FALSE(uploaded("a.bin"));
    EXPECT_FALSE(uploaded("b.bin"));
    EXPECT_TRUE(uploaded("c.bin"));
    EXPECT_TRUE(uploaded("d.bin"));
    EXPECT_TRUE(uploaded("e.bin"));
    EXPECT_TRUE(
        log.has("warning|blob repair: a.bin re-queued for upload (cloud reported " + h + " owed)"));
    EXPECT_TRUE(log.has("warning|blob repair: " + p + " re-uploaded from the park cache"));
    EXPECT_EQ(world->store.bytes_of(p), parked);
    EXPECT_FALSE(world->store.has(h));  // re-queued, not uploaded here
    EXPECT_FALSE(world->store.has(g));
    EXPECT_TRUE(std::filesystem::exists(blobs::blob_cache_entry(world->space, p)));
}

TEST_F(Repair, NoBlobsNoCallAndAnUnusableListChangesNothing) {
    sweep();
    EXPECT_EQ(world->fake.requests().size(), 0u);

    std::string held = "held";
    auto h = hash::sha256_hex(held);
    test::write_bytes(world->space / "a.bin", held);
    row("a.bin", h, true);
    for (auto answer :
         {Answer::json(500, R"({"message":"down"})"), Answer::json(200, R"({"x":[]})")}) {
        world->fake.on("GET", world->route("repairs"), answer);
        EXPECT_NO_THROW(sweep());
        EXPECT_TRUE(uploaded("a.bin"));
    }
}
