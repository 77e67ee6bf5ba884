// Repair reports: one per Space and digest in 600 seconds while the earlier one went through; a
// failed report may be repeated at once.
#include <gtest/gtest.h>

#include "blob_test_support.hpp"
#include "support/target_log_capture.hpp"

using namespace halvo;
using fakes::Answer;

namespace {
class Report : public ::testing::Test, protected test::BlobWorld {
  protected:
    std::size_t posts() { return fake.count("POST", route("repairs")); }
};
}  // namespace

TEST_F(Report, OncePerWindowPerSpace) {
    test::TargetLogCapture log("halvo_lib::blobs");
    std::string sha(64, 'd');
    auto t = std::chrono::steady_clock::now();
    blobs::blob_report(*access, space_id, sha, t);
    blobs::blob_report(*access, space_id, sha, t + std::chrono::seconds(10));
    EXPECT_EQ(posts(), 1u);
    EXPECT_TRUE(log.has("warning|blob repair: reported " + sha + " in " + space_id.hyphenated() +
                        ": queued"));
    auto other = *Uuid::parse("0190c5a4-1a2b-4c3d-8e9f-a0b1c2d3e4f2");
    blobs::blob_report(*access, other, sha, t + std::chrono::seconds(11));
    EXPECT_EQ(fake.count("POST", "/blobs/" + other.hyphenated() + "/repairs"), 1u);
    blobs::blob_report(*access, space_id, sha, t + std::chrono::seconds(599));
    EXPECT_EQ(posts(), 1u);
    blobs::blob_report(*access, space_id, sha, t + std::chrono::seconds(600));
    EXPECT_EQ(posts(), 2u);
}

TEST_F(Report, AFailedReportIsRepeatedAtOnce) {
    std::string sha(64, 'e');
    fake.script("POST", route("repairs"),
                {Answer::json(500, R"({"message":"down"})"), Answer::json(200, R"({"other":1})"),
                 Answer::json(200, R"({"status":"queued"})")});
    auto t = std::chrono::steady_clock::now();
    blobs::blob_report(*access, space_id, sha, t);
    blobs::blob_report(*access, space_id, sha, t);  // 200 without "status": a failure too
    blobs::blob_report(*access, space_id, sha, t);
    blobs::blob_report(*access, space_id, sha, t);
    EXPECT_EQ(posts(), 3u);
}
