// Display texts of the sync failure kinds: stuck landings, refused checkouts, sizes, durations.
#include "sync/sync_failures.hpp"

#include <gtest/gtest.h>

namespace {
using namespace halvo::sync::sync_failure;
using namespace std::chrono_literals;

TEST(SyncFailures, LandingStuck) {
    const LandingStuck f{
        {{"Notes/Plan \"Q3\".md", {{12, "  Word  "}, {13, "Excel"}}}, {"b.md", {}}, {"c.md", {}}}};
    EXPECT_EQ(display(f, false, 99),
              "sync paused: \"Notes/Plan \\\"Q3\\\".md\" could not be updated yet: it is open in "
              "Word. Kaddis tries again every few minutes, and the rest of the Space keeps "
              "syncing. 2 more files are waiting for the same reason.");
    EXPECT_NE(
        display(LandingStuck{{{"a.md", {{4711, ""}}}}}, false, 1).find("open in process 4711."),
        std::string::npos);
    EXPECT_NE(display(LandingStuck{{{"a.md", {{5, "Word"}, {7, "x"}}}}}, false, 7)
                  .find("open in Kaddis."),
              std::string::npos);
    EXPECT_EQ(display(LandingStuck{}, true, 1),
              "sync paused: Um arquivo neste computador está no caminho da alteração de um "
              "colega. O Kaddis guarda as duas versões para você escolher.");
}

TEST(SyncFailures, CheckoutRefusedCounts) {
    EXPECT_EQ(display(CheckoutRefused{{"a.md"}}, false, 1),
              "sync paused: \"a.md\" changed here and on a teammate's computer. Kaddis keeps both "
              "versions for you to choose. The rest of the Space keeps syncing.");
    EXPECT_NE(
        display(CheckoutRefused{{"a.md", "b.md"}}, false, 1).find("\"a.md\" and 1 more files"),
        std::string::npos);
}

TEST(SyncFailures, SizesAndDurations) {
    EXPECT_EQ(display(DriveFull{1023, 1024}, false, 1),
              "push refused: the org's drive is full (1023 B of 1.0 KB)");
    EXPECT_EQ(size_text(1572864), "1.5 MB");
    EXPECT_EQ(size_text(2ull << 40), "2048.0 GB");
    EXPECT_EQ(display(SuspendedMidCycle{93500ms}, false, 1),
              "the machine slept for 93.5s during the sync");
    EXPECT_EQ(duration_text(250ms), "250ms");
    EXPECT_EQ(duration_text(1500ns), "1.5µs");
    EXPECT_EQ(duration_text(7ns), "7ns");
    EXPECT_EQ(display(SpacePathRefused{SpacePathRefused::Form::link, "a/b"}, true, 1),
              "a/b é um atalho neste computador, não um arquivo ou pasta. Remova o atalho e tente "
              "de novo.");
    EXPECT_EQ(kind_name(PullRaceLost{}), "PullRaceLost");
}

}  // namespace
