// Blob upload against the fake cloud's presign route and the object-storage fake: the answer
// forms, the checksum header, files that changed, refusals and dropped transfers, and the backoff.
#include <gtest/gtest.h>

#include <fstream>
#include <nlohmann/json.hpp>
#include <thread>

#include "blob_test_support.hpp"
#include "blobs/transfer.hpp"
#include "blobs/upload.hpp"

using namespace halvo;
using fakes::Answer;
using fakes::StoreFault;

namespace {

class Upload : public ::testing::Test, protected test::BlobWorld {
  protected:
    std::string sha_of_file(const std::string& bytes) {
        test::write_bytes(space / "big.bin", bytes);
        return hash::sha256_hex(bytes);
    }
    bool upload(const std::string& sha) {
        return blobs::upload_blob(*access, space_id, space / "big.bin", sha, progress);
    }
    blobs::SyncProgress progress;
};

}  // namespace

TEST_F(Upload, SendsTheFileWithItsChecksumInEitherAnswerForm) {
    for (bool array_form : {false, true}) {
        std::string bytes(10'000 + (array_form ? 1 : 0), 'q');
        auto sha = sha_of_file(bytes);
        routes.set_array_form(array_form);
        auto before = progress.seen();
        EXPECT_TRUE(upload(sha));
        EXPECT_EQ(store.bytes_of(sha), bytes);
        // 4 KiB pieces, each one counted.
        EXPECT_EQ(progress.seen() - before, 3u);
        auto presign = nlohmann::json::parse(fake.requests().back().body);
        EXPECT_EQ(presign,
                  (nlohmann::json{{"sha256", sha}, {"size", bytes.size()}, {"checksum", true}}));
        auto put = store.requests().back();
        EXPECT_EQ(put.header("x-amz-checksum-sha256"), blobs::checksum_header_value(sha));
        EXPECT_EQ(put.header("Content-Type"), "application/octet-stream");
        EXPECT_FALSE(put.header("Authorization"));
    }
    // The store already has it: no PUT.
    store.clear_log();
    EXPECT_TRUE(upload(hash::sha256_hex(std::string(10'001, 'q'))));
    EXPECT_EQ(store.count("PUT"), 0u);
}

TEST_F(Upload, WithoutTheChecksumAskAndForAnEmptyBlob) {
    routes.set_checksum(false);
    auto sha = sha_of_file("");
    EXPECT_TRUE(upload(sha));
    auto put = store.requests().back();
    EXPECT_FALSE(put.header("x-amz-checksum-sha256"));
    EXPECT_EQ(put.header("Content-Length"), "0");
    EXPECT_EQ(progress.seen(), 0u);
    EXPECT_EQ(store.bytes_of(sha), "");
}

TEST_F(Upload, AChangedFileSendsNothing) {
    sha_of_file("new bytes");
    EXPECT_FALSE(upload(hash::sha256_hex("old bytes")));
    EXPECT_EQ(fake.requests().size(), 0u);
}

TEST_F(Upload, PresignAnswersThatCannotBeUsed) {
    auto sha = sha_of_file("abc");
    fake.script("POST", route("uploads"),
                {Answer::json(200, R"({"exists":true,"url":"http://127.0.0.1:1/x"})"),
                 Answer::json(200, R"({"exists":false})"), Answer::json(200, R"({"url":null})"),
                 Answer::json(200, R"({"exists":false,"exists":false})")});
    EXPECT_TRUE(upload(sha));
    try {
        upload(sha);
        FAIL();
    } catch (const Error& e) {
        EXPECT_EQ(e.outermost(), "presign returned neither url nor exists");
    }
    EXPECT_THROW(upload(sha), Error);  // no "exists": a decoding error
    EXPECT_THROW(upload(sha), Error);  // a repeated key
    EXPECT_EQ(store.requests().size(), 0u);
}

TEST_F(Upload, RefusalsAndDroppedTransfersFailWithTheirKind) {
    auto sha = sha_of_file(std::string(50'000, 'r'));
    store.fail_next("PUT", sha, StoreFault::answer(403));
    try {
        upload(sha);
        FAIL();
    } catch (const Error& e) {
        ASSERT_NE(blobs::r2_status(e), nullptr);
        EXPECT_EQ(blobs::r2_status(e)->status, 403);
        EXPECT_EQ(e.outermost(), "blob upload refused by R2 (status 403)");
    }
    store.fail_next("PUT", sha, StoreFault::dropped());
    try {
        upload(sha);
        FAIL();
    } catch (const Error& e) {
        EXPECT_EQ(e.outermost(), "PUT blob to R2");
    }
    EXPECT_FALSE(store.has(sha));
    // A slow store still gets every byte.
    store.fail_next("PUT", sha, StoreFault::slowly(8192, std::chrono::milliseconds(1)));
    EXPECT_TRUE(upload(sha));
    EXPECT_EQ(store.size_of(sha), 50'000u);
}

TEST_F(Upload, AFileChangedDuringThePutNeverLandsUnderTheDigest) {
    // Large enough that the client cannot have read the tail when the store holds the body.
    std::string bytes(16 << 20, 'a');
    auto sha = sha_of_file(bytes);
    store.fail_next("PUT", sha, StoreFault::held(64 * 1024));
    std::exception_ptr failure;
    std::thread uploading([&] {
        try {
            upload(sha);
        } catch (...) {
            failure = std::current_exception();
        }
    });
    store.wait_until_held();
    {
        // Same size, other bytes at the end.
        std::fstream f(space / "big.bin", std::ios::in | std::ios::out | std::ios::binary);
        f.seekp(static_cast<std::streamoff>(bytes.size() - (1 << 20)));
        f << std::string(1 << 20, 'z');
    }
    store.release();
    uploading.join();
    ASSERT_TRUE(failure);
    EXPECT_FALSE(store.has(sha));
}

TEST(UploadPieces, ChecksumHeaderValue) {
    EXPECT_EQ(blobs::checksum_header_value(hash::sha256_hex("")),
              "47DEQpj8HBSa+/TImW+5JCeuQeRkm5NMpJWZG3hSuFU=");
    EXPECT_EQ(blobs::checksum_header_value(std::string(64, 'A')),
              blobs::checksum_header_value(std::string(64, 'a')));
    for (auto bad : {std::string(63, 'a'), std::string(65, 'a'), std::string(63, 'a') + "g"})
        EXPECT_FALSE(blobs::checksum_header_value(bad)) << bad;
}

TEST(UploadPieces, BackoffGrowsToAnHour) {
    auto space = *Uuid::parse("0190c5a4-1a2b-4c3d-8e9f-a0b1c2d3e4f9");
    std::string sha(64, 'c');
    auto t = std::chrono::steady_clock::now();
    EXPECT_TRUE(blobs::upload_allowed_now(space, sha, t));
    std::vector<int> delays = {60, 300, 900, 1800, 3600, 3600};
    for (int d : delays) {
        blobs::note_upload_failure(space, sha, t);
        EXPECT_FALSE(blobs::upload_allowed_now(space, sha, t + std::chrono::seconds(d - 1)));
        EXPECT_TRUE(blobs::upload_allowed_now(space, sha, t + std::chrono::seconds(d)));
    }
    blobs::clear_upload_backoff(space, sha);
    EXPECT_TRUE(blobs::upload_allowed_now(space, sha, t));
}
