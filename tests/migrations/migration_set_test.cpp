// The embedded migration set: versions without gaps, descriptions from the file names, CR LF texts
// and their SHA-384 checksums, and the copy that ignores unknown applied versions.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "core/text.hpp"
#include "migrations/migration_set.hpp"

namespace halvo::migrations {
namespace {

TEST(MigrationSet, VersionsRunFromOneToTheBuildVersionWithoutGaps) {
    const auto& set = embedded_migrations();
    ASSERT_EQ(set.migrations.size(), 176u);
    for (std::size_t i = 0; i < set.migrations.size(); ++i)
        EXPECT_EQ(set.migrations[i].version, static_cast<std::int64_t>(i + 1));
    EXPECT_EQ(set.build_version(), 176);
    EXPECT_FALSE(set.ignore_missing);
    EXPECT_TRUE(set.locking);
    EXPECT_FALSE(set.no_tx);
    EXPECT_EQ(set.migrations[0].description, "init");
    EXPECT_EQ(set.migrations[105].description, "schema breaks");
    EXPECT_EQ(set.migrations[114].description, "rel path nfc");
}

TEST(MigrationSet, ChecksumIsSha384OfTheCrLfTextAsStored) {
    for (const auto& m : embedded_migrations().migrations) {
        ASSERT_EQ(m.checksum.size(), 48u) << m.version;
        EXPECT_EQ(m.checksum, sha384(m.sql)) << m.version;
        EXPECT_NE(m.sql.find("\r\n"), std::string::npos) << m.version;
        // Every line feed is preceded by a carriage return.
        for (std::size_t i = 0; i < m.sql.size(); ++i)
            if (m.sql[i] == '\n') {
                ASSERT_TRUE(i > 0 && m.sql[i - 1] == '\r') << m.version;
            }
        std::string lf = text::replace_all(m.sql, "\r\n", "\n");
        EXPECT_NE(sha384(lf), m.checksum) << m.version;
    }
}

TEST(MigrationSet, EmbeddedTextMatchesTheFileUnderMigrations) {
    const auto& m = embedded_migrations().migrations[114];
    std::ifstream in(
        std::filesystem::path(HALVO_SOURCE_DIR) / "migrations" / "0115_rel_path_nfc.sql",
        std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    EXPECT_EQ(ss.str(), m.sql);
}

TEST(MigrationSet, IgnoringUnknownCopiesTheOtherSwitches) {
    MigrationSet s = embedded_migrations().first(3);
    s.locking = false;
    s.no_tx = true;
    MigrationSet c = migrator_ignoring_unknown(s);
    EXPECT_TRUE(c.ignore_missing);
    EXPECT_FALSE(c.locking);
    EXPECT_TRUE(c.no_tx);
    EXPECT_EQ(c.migrations.size(), 3u);
    EXPECT_EQ(c.build_version(), 3);
    EXPECT_TRUE(c.contains(2));
    EXPECT_FALSE(c.contains(4));
}

}  // namespace
}  // namespace halvo::migrations
