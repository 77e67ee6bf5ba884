// Blob download and restore: local bytes win, the park cache first, every fault of the store ends
// in an error with nothing partial at the target, and a corrupt download is reported for repair.
#include <gtest/gtest.h>

#include <thread>

#include "blob_test_support.hpp"
#include "blobs/download.hpp"
#include "blobs/space_path.hpp"
#include "blobs/transfer.hpp"
#include "core/text.hpp"

using namespace halvo;
using fakes::StoreFault;
namespace fs = std::filesystem;

namespace {

class Download : public ::testing::Test, protected test::BlobWorld {
  protected:
    const std::string bytes = std::string(200'000, 'b') + "end";
    const std::string sha = hash::sha256_hex(bytes);
    const blobs::BlobPointer pointer{sha, bytes.size()};
    const std::string rel = "docs/big.bin";

    void SetUp() override {
        store.put(sha, bytes);
        test::write_bytes(space / rel, test::pointer_text(bytes));
    }
    void fetch(const blobs::BlobPointer& p) {
        blobs::fetch_blob(*access, space_id, space, rel, p, progress);
    }
    void fetch() { fetch(pointer); }
    std::string target() { return test::read_bytes(space / rel); }
    std::size_t temporaries() {
        std::size_t n = 0;
        std::error_code ec;
        for (auto& e : fs::directory_iterator(blobs::blob_cache_dir(space), ec))
            n += text::ends_with(e.path().filename().string(), ".tmp");
        return n;
    }
    std::string failure() {
        try {
            fetch();
        } catch (const Error& e) {
            return e.outermost();
        }
        return "";
    }
    blobs::SyncProgress progress;
};

}  // namespace

TEST_F(Download, DownloadsVerifiesAndPlaces) {
    fs::remove_all(space / "docs");  // a missing target gets its folders
    fetch();
    EXPECT_EQ(target(), bytes);
    EXPECT_GT(progress.seen(), 0u);
    EXPECT_EQ(temporaries(), 0u);
    // A second call finds bytes and does nothing.
    fake.clear_log();
    fetch();
    EXPECT_EQ(fake.requests().size(), 0u);
}

TEST_F(Download, ChunkedAndSlowBodiesArrive) {
    store.set_chunked(true);
    fetch();
    EXPECT_EQ(target(), bytes);
    test::write_bytes(space / rel, test::pointer_text(bytes));
    store.set_chunked(false);
    store.fail_next("GET", sha, StoreFault::slowly(50'000, std::chrono::milliseconds(1)));
    fetch();
    EXPECT_EQ(target(), bytes);
}

TEST_F(Download, LocalBytesWinWithoutARequest) {
    test::write_bytes(space / rel, "my own edit");
    fetch();
    EXPECT_EQ(target(), "my own edit");
    EXPECT_EQ(fake.requests().size(), 0u);
    EXPECT_EQ(store.requests().size(), 0u);
}

TEST_F(Download, RestoresFromTheParkCacheAndDropsABadEntry) {
    auto entry = blobs::blob_cache_entry(space, sha);
    test::write_bytes(entry, bytes);
    fetch();
    EXPECT_EQ(target(), bytes);
    EXPECT_EQ(fake.requests().size(), 0u);
    EXPECT_FALSE(fs::exists(entry));  // placed, so no longer parked

    test::write_bytes(space / rel, test::pointer_text(bytes));
    test::write_bytes(entry, "rotten");
    fetch();
    EXPECT_EQ(target(), bytes);
    EXPECT_EQ(store.count("GET"), 1u);
    EXPECT_FALSE(fs::exists(entry));
}

TEST_F(Download, StoreFaultsLeaveThePointerAndNoTemporary) {
    struct Case {
        StoreFault fault;
        std::string outermost;
    };
    std::vector<Case> cases = {
        {StoreFault::answer(404), "blob download refused by R2 (status 404)"},
        {StoreFault::answer(503), "blob download refused by R2 (status 503)"},
        {StoreFault::dropped(), "GET blob from R2"},
    };
    for (const auto& c : cases) {
        store.fail_next("GET", sha, c.fault);
        EXPECT_EQ(failure(), c.outermost);
        EXPECT_EQ(target(), test::pointer_text(bytes));
        EXPECT_EQ(temporaries(), 0u);
    }
    try {
        store.fail_next("GET", sha, StoreFault::answer(404));
        fetch();
    } catch (const Error& e) {
        EXPECT_EQ(blobs::status_in_chain(e), 404);
    }
    EXPECT_TRUE(routes.reported(space_id.hyphenated()).empty());
}

TEST_F(Download, CorruptBytesAreReportedOnce) {
    auto corrupt =
        "blob " + sha + " arrived corrupt (sha/size mismatch); reported for repair, retrying";
    store.fail_next("GET", sha, StoreFault::corrupt());
    EXPECT_EQ(failure(), corrupt);
    // The right digest under another size than the pointer's is as corrupt.
    EXPECT_THROW(fetch({sha, bytes.size() - 1}), Error);
    EXPECT_EQ(target(), test::pointer_text(bytes));
    EXPECT_EQ(temporaries(), 0u);
    EXPECT_EQ(routes.reported(space_id.hyphenated()), std::vector<std::string>{sha});
    // Size 0 is not compared.
    fetch({sha, 0});
    EXPECT_EQ(target(), bytes);
}

TEST_F(Download, BytesSavedDuringTheDownloadWinAndTheDownloadIsParked) {
    store.fail_next("GET", sha, StoreFault::held(1000));
    std::exception_ptr failure;
    std::thread fetching([&] {
        try {
            fetch();
        } catch (...) {
            failure = std::current_exception();
        }
    });
    store.wait_until_held();
    test::write_bytes(space / rel, "saved meanwhile");
    store.release();
    fetching.join();
    EXPECT_FALSE(failure);
    EXPECT_EQ(target(), "saved meanwhile");
    EXPECT_EQ(test::read_bytes(blobs::blob_cache_entry(space, sha)), bytes);
    EXPECT_EQ(temporaries(), 0u);
}

TEST_F(Download, ALinkThatAppearsDuringTheDownloadIsRefusedAndTheBytesParked) {
    test::TempDir elsewhere;
    store.fail_next("GET", sha, StoreFault::held(1000));
    std::exception_ptr failure;
    std::thread fetching([&] {
        try {
            fetch();
        } catch (...) {
            failure = std::current_exception();
        }
    });
    store.wait_until_held();
    fs::rename(space / "docs", elsewhere.path() / "docs");
    fs::create_symlink(elsewhere.path() / "docs", space / "docs");
    store.release();
    fetching.join();
    ASSERT_TRUE(failure);
    try {
        std::rethrow_exception(failure);
    } catch (const Error& e) {
        ASSERT_NE(blobs::space_path_error(e), nullptr);
        EXPECT_EQ(blobs::space_path_error(e)->rel, "docs");
    }
    EXPECT_EQ(test::read_bytes(elsewhere.path() / "docs" / "big.bin"), test::pointer_text(bytes));
    EXPECT_EQ(test::read_bytes(blobs::blob_cache_entry(space, sha)), bytes);
}

TEST_F(Download, AStalledBodyIsAbandoned) {
    auto saved = blobs::transfer_limits();
    blobs::transfer_limits().stall_window = std::chrono::seconds(1);
    store.fail_next("GET", sha, StoreFault::stalled(1000));
    EXPECT_EQ(failure(), "GET blob from R2");
    blobs::transfer_limits() = saved;
    EXPECT_EQ(target(), test::pointer_text(bytes));
}

TEST_F(Download, ALinkOnTheWayIsRefused) {
    test::TempDir elsewhere;
    fs::remove_all(space / "docs");
    fs::create_symlink(elsewhere.path(), space / "docs");
    try {
        fetch();
        FAIL();
    } catch (const Error& e) {
        ASSERT_NE(blobs::space_path_error(e), nullptr);
        EXPECT_EQ(blobs::space_path_error(e)->rel, "docs");
    }
    EXPECT_TRUE(fs::is_empty(elsewhere.path()));
}

TEST_F(Download, APresignWithoutUrlFailsAndLeavesNoTemporary) {
    fake.on("POST", route("downloads"), fakes::Answer::json(200, R"({"other":1})"));
    EXPECT_THROW(fetch(), Error);
    EXPECT_EQ(temporaries(), 0u);
    EXPECT_EQ(store.requests().size(), 0u);
}
