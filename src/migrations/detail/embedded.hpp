// The table the build generates from the files under migrations/ (see tools/embed_migrations.cpp).
#pragma once

#include <cstddef>
#include <cstdint>

namespace halvo::migrations::detail {

struct EmbeddedMigration {
    std::int64_t version;
    const char* description;
    const char* sql;
    std::size_t sql_len;
    const char* checksum;  // 48 bytes
};

extern const EmbeddedMigration kEmbedded[];
extern const std::size_t kEmbeddedCount;

}  // namespace halvo::migrations::detail
