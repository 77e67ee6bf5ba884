// Capability and skill records: shared capability rows, skill listings with keys left out, the
// grant fingerprint, dropped skill files in both forms, suggestions and acceptance outcomes.
#include "records/capabilities.hpp"

#include <gtest/gtest.h>

#include "golden.hpp"

namespace {
using namespace halvo;
using namespace halvo::records;
using records::testing::read_error;

TEST(CapabilityRecords, SharedCapabilityRows) {
    const auto r = rec::read<SpaceCapabilityRow>(
        R"({"scope_kind":"workspace","capability_kind":"skill","capability_ref":"s"})");
    EXPECT_EQ(r.audience, "everyone");
    EXPECT_EQ(rec::write(r),
              R"({"scope_kind":"workspace","team_id":null,"capability_kind":"skill",)"
              R"("capability_ref":"s","created_by_workos_user_id":null,"created_by_name":null,)"
              R"("audience":"everyone"})");
    EXPECT_EQ(read_error<SpaceCapabilityRow>(R"({"scope_kind":"team","capability_kind":"skill"})"),
              "missing field `capability_ref` at line 1 column 47");
    EXPECT_EQ(read_error<SpaceCapabilityRow>(R"(["team","t","skill","s",null,null,null])"),
              "invalid type: null, expected a string at line 1 column 38");
}

TEST(CapabilityRecords, SkillListings) {
    EXPECT_EQ(rec::write(SkillEntry{"d", "D", "", false, {}, {}}),
              R"({"dir":"d","name":"D","description":"","invalid":false})");
    const auto p = *Uuid::parse("11111111-2222-4333-8444-555555555555");
    EXPECT_EQ(rec::write(SkillEntry{"d", "D", "x", false, "projects", {p}}),
              R"({"dir":"d","name":"D","description":"x","invalid":false,"audience":"projects",)"
              R"("linked_projects":["11111111-2222-4333-8444-555555555555"]})");
    EXPECT_EQ(rec::write(SkillCommand{"d", "D", "", "/skills:D", false}),
              R"({"dir":"d","name":"D","description":"","command":"/skills:D","builtin":false})");
}

TEST(CapabilityRecords, GrantFingerprint) {
    const std::vector<TeamGrant> a = {{"skill", "abc"}, {"mcp", "abc"}};
    const std::vector<TeamGrant> b = {{"mcp", "abc"}, {"skill", "abc"}};
    EXPECT_EQ(compute_grants_hash(a),
              "e319154219208d50f93b4c7e400e3cade62e799ae565b006549610dfbdd2a023");
    EXPECT_EQ(compute_grants_hash(a), compute_grants_hash(b));
    EXPECT_EQ(compute_grants_hash({}),
              "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
    EXPECT_EQ(rec::write(PendingTeamTrust{*Uuid::parse("11111111-2222-4333-8444-555555555555"),
                                          "Team", b}),
              R"({"teamId":"11111111-2222-4333-8444-555555555555","teamName":"Team",)"
              R"("grants":[{"kind":"mcp","label":"abc"},{"kind":"skill","label":"abc"}]})");
}

TEST(CapabilityRecords, DroppedFiles) {
    nlohmann::json files =
        nlohmann::json::parse(R"([["a/SKILL.md",[45,45,45]],{"rel":"b","bytes":[0]}])");
    const auto read = rec::read_value<std::vector<DroppedSkillFile>>(files);
    EXPECT_EQ(read[0].rel, "a/SKILL.md");
    EXPECT_EQ(read[0].bytes, (std::vector<std::uint8_t>{45, 45, 45}));
    EXPECT_EQ(read[1].bytes, (std::vector<std::uint8_t>{0}));
    try {
        rec::read_value<DroppedSkillFile>(nlohmann::json::parse(R"(["a",[1],"x"])"));
        ADD_FAILURE();
    } catch (const Error& e) {
        EXPECT_STREQ(e.what(), "invalid length 3, expected fewer elements in array");
    }
}

TEST(CapabilityRecords, SuggestionsAndAcceptance) {
    EXPECT_EQ(
        rec::write(CapabilitySuggestion{
            *Uuid::parse("11111111-2222-4333-8444-555555555555"), "app", "gmail", "gmail", {}}),
        R"({"id":"11111111-2222-4333-8444-555555555555","kind":"app","ref":"gmail",)"
        R"("label":"gmail","rationale":null})");
    EXPECT_EQ(rec::write(AcceptOutcome{"gmail", {}}),
              R"({"needsCredential":"gmail","installedPlugin":null})");
    InstallOutcome o;
    o.name = o.plugin_slug = o.plugin_name = "p";
    EXPECT_EQ(rec::write(AcceptOutcome{{}, o}),
              R"({"needsCredential":null,"installedPlugin":{"home_project_id":null,"name":"p",)"
              R"("plugin_slug":"p","plugin_name":"p","tasks_created":0,"has_setup":false,)"
              R"("setup_skill":null,"content_folder":null,"created_project":false}})");
}

}  // namespace
