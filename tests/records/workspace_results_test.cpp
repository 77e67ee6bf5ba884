// Machine poll, compaction marker, upload answer and workspace result records, the poll interval
// clamp and the path-suffix match.
#include "records/workspace_results.hpp"

#include <gtest/gtest.h>

#include "golden.hpp"

namespace {
using namespace halvo;
using namespace halvo::records;
using namespace std::chrono_literals;
using records::testing::read_error;

TEST(WorkspaceRecords, MachinePoll) {
    struct Case {
        const char* answer;
        std::chrono::seconds interval;
    };
    const Case cases[] = {{R"({"next_poll_seconds":5})", 30s},
                          {R"({"next_poll_seconds":30})", 30s},
                          {R"({"next_poll_seconds":900})", 900s},
                          {R"({"next_poll_seconds":86400})", 3600s},
                          {"{}", kFirstMachinePollInterval}};
    for (const auto& c : cases)
        EXPECT_EQ(next_machine_poll_interval(kFirstMachinePollInterval,
                                             rec::read<MachineAnswer>(c.answer)),
                  c.interval)
            << c.answer;
    EXPECT_FALSE(rec::read<MachineAnswer>("{}").collect);
    EXPECT_EQ(rec::read<MachineAnswer>(R"({"collect":{"request_id":"r"}})").collect->request_id,
              "r");
    EXPECT_EQ(read_error<MachineAnswer>(R"({"collect":{}})"),
              "missing field `request_id` at line 1 column 13");
    EXPECT_EQ(read_error<Uploaded>("{}"), "missing field `id` at line 1 column 2");
}

TEST(WorkspaceRecords, CompactionMarker) {
    Marker m;
    m.pack = "pack-1";
    m.at = std::get<Timestamp>(parse_rfc3339("2026-10-24T09:15:02.250Z"));
    m.objects = 9;
    m.mode = "incremental";
    const std::string text = rec::write_pretty(m);
    EXPECT_EQ(text,
              "{\n  \"version\": 2,\n  \"pack\": \"pack-1\",\n  \"head\": \"\",\n"
              "  \"at\": \"2026-10-24T09:15:02.250Z\",\n  \"objects\": 9,\n"
              "  \"packs_after\": 0,\n  \"loose_after\": 0,\n  \"mode\": \"incremental\",\n"
              "  \"full_at\": null\n}");
    const auto back = rec::read<Marker>(text);
    EXPECT_EQ(rec::write(back), rec::write(m));
    const auto seven = rec::read<Marker>(
        R"({"version":2,"pack":"p","head":"h","at":"2026-10-24T09:15:02Z","objects":1,)"
        R"("packs_after":2,"loose_after":3})");
    EXPECT_EQ(seven.mode, "");
    EXPECT_FALSE(seven.full_at);
    // In the array form only the defaulted mode may be left out.
    EXPECT_EQ(read_error<Marker>(R"([2,"p","h","2026-10-24T09:15:02Z",1,2,3])"),
              "invalid length 7, expected struct Marker with 9 elements at line 1 column 40");
    EXPECT_EQ(read_error<Marker>(R"({"version":4294967296})"),
              "invalid value: integer `4294967296`, expected u32 at line 1 column 21");
}

TEST(WorkspaceRecords, ResultsAndPayloads) {
    EXPECT_EQ(rec::write(ImportSummary{"In", 2, {}, 1}),
              R"({"dest_rel":"In","copied":2,"retained":[],"junk_skipped":1})");
    EXPECT_EQ(
        rec::write(ImportSummary{"In", 0, {{"a.bin", "retained"}}, 0}),
        R"({"dest_rel":"In","copied":0,"retained":[{"rel_path":"a.bin","reason":"retained"}],)"
        R"("junk_skipped":0})");
    EXPECT_EQ(rec::write(ReconcileProgress{"p", "N", "team", "running", true}),
              R"({"projectId":"p","name":"N","kind":"team","state":"running","essential":true})");
    EXPECT_EQ(rec::write(ClaudeSignInPayload{"https://x"}), R"({"url":"https://x"})");
}

TEST(WorkspaceRecords, PathSuffixTier) {
    EXPECT_TRUE(path_suffix_matches("Notes/Plan.MD.md", "plan"));
    EXPECT_TRUE(path_suffix_matches("Notes/Plan.MD.md", "notes/plan"));
    EXPECT_FALSE(path_suffix_matches("Notes/Plan.txt", "plan"));
}

}  // namespace
