// The drive commands' work against the real server (local names and paths joined to the cloud's
// answers) and the loopback fake cloud, and the drive wire records.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "account/account.hpp"
#include "account/drive.hpp"
#include "core/error.hpp"
#include "fakes/cloud/signed_in.hpp"
#include "support/local_index_fixture.hpp"

using namespace halvo;

namespace {

const char* kA = "0190c5a4-1a2b-4c3d-8e9f-a0b1c2d3e4f1";
const char* kB = "0190c5a4-1a2b-4c3d-8e9f-a0b1c2d3e4f2";
const char* kGone = "0190c5a4-1a2b-4c3d-8e9f-a0b1c2d3e4f3";
const char* kRef = "0190c5a4-1a2b-4c3d-8e9f-a0b1c2d3e4f4";
const char* kRetired = "0190c5a4-1a2b-4c3d-8e9f-a0b1c2d3e4f5";

class Drive : public test::LocalIndexFixture {
  protected:
    void SetUp() override {
        LocalIndexFixture::SetUp();
        cloud.emplace("org_a");
        account::clear_account_memos();
        auto ws = pool()
                      .query_one(
                          "insert into workspaces (name, root_path) values ('W', '/w') "
                          "returning id")
                      .uuid("id");
        auto space = [&](const char* id, const char* name, const char* mode, bool retired) {
            pool().execute(
                std::string("insert into projects (id, workspace_id, name, slug, mode, root_path, "
                            "access_lost_at, access_lost_reason) values ($1, $2, $3, $3, $4, ") +
                    (std::string(mode) == "referenced" ? "'/ref/' || $3" : "null") + ", " +
                    (retired ? "now(), 'no-access'" : "null, null") + ")",
                {std::string(id), ws, std::string(name), std::string(mode)});
        };
        space(kA, "alpha", "managed", false);
        space(kB, "beta", "managed", false);
        space(kRef, "ref", "referenced", false);
        space(kRetired, "old", "managed", true);
        auto file = [&](const char* project, const char* path, const char* sha) {
            pool().execute(
                "insert into files (project_id, rel_path, content_hash, blob_sha256) "
                "values ($1, $2, 'h', $3)",
                {std::string(project), std::string(path), std::string(sha)});
        };
        file(kA, "z/big.bin", "s1");
        file(kA, "a/big.bin", "s1");  // the least path wins
        file(kB, "only-in-b.bin", "s2");
    }
    void TearDown() override {
        account::clear_account_memos();
        cloud.reset();
        LocalIndexFixture::TearDown();
    }
    fakes::FakeCloud& fake() { return cloud->fake; }
    std::optional<fakes::SignedInCloud> cloud;
};

std::string breakdown_body() {
    return std::string(R"({"spaces":[{"project_id":")") + kA +
           R"(","repo_bytes":5,"blob_bytes":7},{"project_id":")" + kGone +
           R"(","repo_bytes":1,"blob_bytes":2,"agent_data_bytes":3,"name":"x"}],)"
           R"("largest":[{"project_id":")" +
           kA + R"(","sha256":"s1","bytes":9},{"project_id":")" + kA +
           R"(","sha256":"s2","bytes":8},{"project_id":")" + kGone +
           R"(","sha256":"s3","bytes":1}]})";
}

}  // namespace

TEST_F(Drive, BreakdownJoinsLocalNamesAndTheLeastPathOfTheBlobsOwnSpace) {
    fake().on("GET", "/billing/drive", fakes::Answer::json(200, breakdown_body()));
    auto b = account::drive_breakdown(*cloud->access, pool());
    EXPECT_EQ(rec::write(b),
              std::string(R"({"spaces":[{"project_id":")") + kA +
                  R"(","name":"alpha","repo_bytes":5,"blob_bytes":7,"agent_data_bytes":0},)"
                  R"({"project_id":")" +
                  kGone + R"(","name":null,"repo_bytes":1,"blob_bytes":2,"agent_data_bytes":3}],)" +
                  R"("largest":[{"project_id":")" + kA +
                  R"(","space_name":"alpha","sha256":"s1","rel_path":"a/big.bin","bytes":9},)" +
                  // s2 is held here only in another Space: no path.
                  R"({"project_id":")" + kA +
                  R"(","space_name":"alpha","sha256":"s2","rel_path":null,"bytes":8},)" +
                  R"({"project_id":")" + kGone +
                  R"(","space_name":null,"sha256":"s3","rel_path":null,"bytes":1}]})");
}

TEST_F(Drive, DeletedBlobsKeepTheCloudsPathAndRetiredSpacesTheirNames) {
    fake().on(
        "GET", "/billing/drive/deleted",
        fakes::Answer::json(200, std::string(R"({"items":[{"project_id":")") + kRetired +
                                     R"(","sha256":"d","bytes":4,"path":null},)"
                                     R"({"project_id":")" +
                                     kGone +
                                     R"(","sha256":"e","bytes":5,"path":"p.md"}],)"
                                     R"("elsewhere":{"files":2,"bytes":6},"can_free":true})"));
    EXPECT_EQ(rec::write(account::drive_deleted(*cloud->access, pool())),
              std::string(R"({"items":[{"project_id":")") + kRetired +
                  R"(","space_name":"old","sha256":"d","path":null,"bytes":4},{"project_id":")" +
                  kGone +
                  R"(","space_name":null,"sha256":"e","path":"p.md","bytes":5}],)"
                  R"("elsewhere_files":2,"elsewhere_bytes":6,"can_free":true})");
}

TEST_F(Drive, FailuresAreTheCommandsErrorWithNoPartialAnswer) {
    fake().on("GET", "/billing/drive",
              fakes::Answer::json(200, R"({"spaces":[],"largest":[{"project_id":")" +
                                           std::string(kA) + R"(","sha256":"s","bytes":-1}]})"));
    EXPECT_THROW(account::drive_breakdown(*cloud->access, pool()), Error);
    fake().on("GET", "/billing/drive/deleted",
              fakes::Answer::json(200, R"({"items":[],"elsewhere":{"files":0,"bytes":0}})"));
    EXPECT_THROW(account::drive_deleted(*cloud->access, pool()), Error);
    fake().on("GET", "/billing/drive", fakes::Answer::json(403, R"({"message":"not allowed"})"));
    try {
        account::drive_breakdown(*cloud->access, pool());
        FAIL();
    } catch (const Error& e) {
        EXPECT_EQ(e.outermost(), "not allowed");
    }
}

TEST_F(Drive, FreeingQueuesADriveFreedSyncForManagedLiveSpacesOfTheFreshBreakdown) {
    std::vector<std::pair<Uuid, std::string>> synced;
    auto record_sync = [&](const Uuid& id, std::string_view word) {
        synced.emplace_back(id, std::string(word));
    };
    const std::string all_spaces = std::string(R"({"spaces":[)") + R"({"project_id":")" + kRef +
                                   R"(","repo_bytes":0,"blob_bytes":0},{"project_id":")" + kB +
                                   R"(","repo_bytes":0,"blob_bytes":0},{"project_id":")" +
                                   kRetired + R"(","repo_bytes":0,"blob_bytes":0},)" +
                                   R"({"project_id":")" + kGone +
                                   R"(","repo_bytes":0,"blob_bytes":0},{"project_id":")" + kA +
                                   R"(","repo_bytes":0,"blob_bytes":0}],"largest":[]})";
    fake().on("GET", "/billing/drive", fakes::Answer::json(200, all_spaces));
    fake().on("GET", "/me", fakes::Answer::json(200, R"({"n":1})"));
    account::fetch_account(*cloud->access, "org:org_a");

    // Nothing freed: no further request, the cached record kept, no sync.
    fake().on("POST", "/billing/drive/free",
              fakes::Answer::json(200, R"({"freed":0,"freed_bytes":10,"skipped":1})"));
    auto none = account::drive_free(*cloud->access, pool(), {}, record_sync);
    EXPECT_EQ(none, (account::DriveFreeResult{0, 10, 1}));
    EXPECT_EQ(fake().count("GET", "/billing/drive"), 0u);
    EXPECT_TRUE(synced.empty());
    auto body = nlohmann::json::parse(fake().requests().back().body);
    EXPECT_EQ(body, nlohmann::json::parse(R"({"items":[]})"));

    fake().on("POST", "/billing/drive/free",
              fakes::Answer::json(200, R"({"freed":2,"freed_bytes":10,"skipped":0})"));
    auto freed = account::drive_free(
        *cloud->access, pool(), {{*Uuid::parse(kB), "s2"}, {*Uuid::parse(kA), "s1"}}, record_sync);
    EXPECT_EQ(freed.freed, 2u);
    body = nlohmann::json::parse(fake().requests()[fake().requests().size() - 2].body);
    EXPECT_EQ(body["items"][0]["project_id"], kB);
    EXPECT_EQ(body["items"][1]["sha256"], "s1");
    std::set<std::string> ids;
    for (const auto& [id, word] : synced) {
        EXPECT_EQ(word, "drive-freed");
        ids.insert(id.hyphenated());
    }
    EXPECT_EQ(ids, (std::set<std::string>{kA, kB}));
    // The cached account record was forgotten.
    const auto asked = fake().count("GET", "/me");
    account::fetch_account(*cloud->access, "org:org_a");
    EXPECT_EQ(fake().count("GET", "/me"), asked + 1);

    // The follow-up breakdown fails: the cloud's answer stands, and no sync is queued.
    synced.clear();
    fake().on("GET", "/billing/drive", fakes::Answer::json(500, R"({})"));
    EXPECT_EQ(account::drive_free(*cloud->access, pool(), {}, record_sync).freed, 2u);
    EXPECT_TRUE(synced.empty());

    fake().on("POST", "/billing/drive/free", fakes::Answer::json(409, R"({"message":"no"})"));
    EXPECT_THROW(account::drive_free(*cloud->access, pool(), {}, record_sync), Error);
}

TEST(DriveRecords, ReadingRules) {
    const std::string id = kA;
    auto space = rec::read<account::CloudDriveSpace>(
        R"({"project_id":")" + id + R"(","repo_bytes":5,"blob_bytes":7,"name":1})");
    EXPECT_EQ(space.agent_data_bytes, 0u);
    EXPECT_THROW(
        rec::read<account::CloudDriveSpace>(R"({"project_id":")" + id + R"(","repo_bytes":5})"),
        Error);
    for (const char* bytes : {"-1", "1.5", "null", "\"3\""})
        EXPECT_THROW(rec::read<account::CloudDriveBlob>(R"({"project_id":")" + id +
                                                        R"(","sha256":"s","bytes":)" + bytes + "}"),
                     Error)
            << bytes;
    EXPECT_FALSE(rec::read<account::CloudDeletedBlob>(R"({"project_id":")" + id +
                                                      R"(","sha256":"s","bytes":1})")
                     .path);
    EXPECT_THROW(
        rec::read<account::CloudDeleted>(R"({"items":[],"elsewhere":{"files":0,"bytes":0}})"),
        Error);
    auto item = rec::read<account::DriveFreeItem>(R"([")" + id + R"(","s"])");
    EXPECT_EQ(item.project_id.hyphenated(), id);
    try {
        rec::read<account::DriveFreeItem>(R"(["nope","s"])");
        ADD_FAILURE() << "a project id that is no UUID was read";
    } catch (const Error& e) {
        EXPECT_NE(e.display().find("UUID parsing failed: "), std::string::npos) << e.display();
    }
    EXPECT_THROW(rec::read<account::DriveFreeItem>(R"({"project_id":")" + id + R"("})"), Error);
    try {
        rec::read<account::CloudDriveSpace>("[]");
        FAIL();
    } catch (const Error& e) {
        EXPECT_NE(std::string(e.what()).find(
                      "invalid length 0, expected struct CloudDriveSpace with 4 elements"),
                  std::string::npos)
            << e.what();
    }
}

TEST(DriveUsage, FromTheQuotaOfTheAccountRecord) {
    fakes::SignedInCloud cloud("org_a");
    struct Case {
        const char* record;
        std::optional<std::pair<std::uint64_t, std::uint64_t>> usage;
    };
    const Case cases[] = {
        {R"({"quota":{"drive":{"used_bytes":10,"limit_bytes":100}}})", std::make_pair(10u, 100u)},
        {R"({"quota":{"drive":{"used_bytes":10,"limit_bytes":0}}})", std::nullopt},
        {R"({"quota":{"drive":{"used_bytes":"10","limit_bytes":100}}})", std::nullopt},
        {R"({"quota":{"drive":{"limit_bytes":100}}})", std::nullopt},
        {R"({"quota":{"drive":{"used_bytes":-1,"limit_bytes":100}}})", std::nullopt},
        {R"({"quota":{"drive":{"used_bytes":1.5,"limit_bytes":100}}})", std::nullopt},
        {R"({"quota":null})", std::nullopt},
        {R"({})", std::nullopt},
    };
    for (const auto& c : cases) {
        account::forget_cached_account();
        cloud.fake.on("GET", "/me", fakes::Answer::json(200, c.record));
        EXPECT_EQ(account::drive_usage(*cloud.access), c.usage) << c.record;
    }
    account::clear_account_memos();
}
