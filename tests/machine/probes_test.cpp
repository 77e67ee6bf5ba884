// The install folder's write probe against planted names: nothing is followed, truncated or left.
#include "machine/probes.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include "support/test_support.hpp"

using namespace halvo;
namespace fs = std::filesystem;

TEST(InstallDirProbe, PlantedLinksAreNeitherFollowedNorTruncated) {
    test::TempDir dir;
    test::TempDir elsewhere;
    auto victim = elsewhere / "victim.txt";
    test::write_text(victim, "precious");
    // Links under the names the probe used to take.
    auto planted = dir / (".kaddis-write-probe-" + std::to_string(::getpid()));
    fs::create_symlink(victim, planted);
    fs::create_symlink(victim, dir / "other-link");
    EXPECT_TRUE(machine::probe_dir_writable(dir.path().string()));
    EXPECT_EQ(test::read_text(victim), "precious");
    EXPECT_TRUE(fs::is_symlink(planted));
    std::size_t entries = 0;
    for ([[maybe_unused]] auto& e : fs::directory_iterator(dir.path())) ++entries;
    EXPECT_EQ(entries, 2u);  // the probe removed its own file and nothing else
}
