// The cloud client's small records through the record codec: defaults, nulls, the array form and
// bad numbers.
#include <gtest/gtest.h>

#include "cloud/records.hpp"
#include "core/error.hpp"

namespace halvo::test {
namespace {

using cloud::CloudTranscription;

TEST(CloudRecords, Transcription) {
    auto t = rec::read<CloudTranscription>(R"({"text":"hi"})");
    EXPECT_EQ(t.text, "hi");
    EXPECT_FALSE(t.language);
    EXPECT_TRUE(t.segments.empty());
    auto full = rec::read<CloudTranscription>(
        R"({"segments":[{"start_ms":0,"end_ms":0,"text":"a"}],"language":null,"text":"a","extra":1})");
    ASSERT_EQ(full.segments.size(), 1u);
    EXPECT_EQ(full.segments[0], (cloud::CloudSegment{0, 0, "a"}));
    for (const auto* bad : {R"({"text":"a","segments":null})", R"({"language":"en"})",
                            R"({"text":"a","segments":[{"start_ms":-5,"end_ms":1,"text":"x"}]})",
                            R"({"text":"a","segments":[{"start_ms":1.5,"end_ms":1,"text":"x"}]})",
                            R"({"text":"a","text":"b"})"})
        EXPECT_THROW(rec::read<CloudTranscription>(bad), Error) << bad;
}

TEST(CloudRecords, SmallRecords) {
    auto f = rec::read<cloud::TemplateFile>(R"(["a.md","# A"])");
    EXPECT_EQ(f.path, "a.md");
    auto a = rec::read<cloud::AccessEntry>(R"({"kind":"email","value":"a@b.c"})");
    EXPECT_EQ(a.value, "a@b.c");
}

}  // namespace
}  // namespace halvo::test
