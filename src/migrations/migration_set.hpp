// The local index's versioned migrations as built into the executable: version, description, SQL
// text and SHA-384 checksum of each, and the switches the migration runner honours.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace halvo::migrations {

struct Migration {
    std::int64_t version = 0;
    // The words of the file name after the version, with spaces for underscores.
    std::string description;
    // UTF-8, lines ending in CR LF, exactly as stored.
    std::string sql;
    // The 48-byte SHA-384 digest of `sql`.
    std::string checksum;
};

struct MigrationSet {
    // Ascending by version.
    std::vector<Migration> migrations;
    // Applied versions the set does not contain are accepted instead of refused.
    bool ignore_missing = false;
    // Hold an advisory lock on the database for the whole run.
    bool locking = true;
    // Run the migrations without a transaction around each of them.
    bool no_tx = false;

    // The largest version of the set (0 when empty).
    std::int64_t build_version() const;
    bool contains(std::int64_t version) const;
    // The first `count` migrations with the same switches (a database left at an older version).
    MigrationSet first(std::size_t count) const;
};

// The built-in set: versions 1 to the build version without gaps, every switch at its default.
const MigrationSet& embedded_migrations();

// A copy of the set that accepts applied versions it does not know (a database written by a newer
// build that only added); the other switches are copied unchanged.
MigrationSet migrator_ignoring_unknown(const MigrationSet& set);

// SHA-384 of the text as 48 raw bytes.
std::string sha384(const std::string& text);

}  // namespace halvo::migrations
