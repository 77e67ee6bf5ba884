// The built-in migration set, assembled once from the generated table of embedded SQL files.
#include "migrations/migration_set.hpp"

#include <openssl/evp.h>

#include <algorithm>

#include "core/error.hpp"
#include "migrations/detail/embedded.hpp"

namespace halvo::migrations {

std::int64_t MigrationSet::build_version() const {
    std::int64_t v = 0;
    for (const auto& m : migrations) v = std::max(v, m.version);
    return v;
}

bool MigrationSet::contains(std::int64_t version) const {
    return std::any_of(migrations.begin(), migrations.end(),
                       [&](const Migration& m) { return m.version == version; });
}

MigrationSet MigrationSet::first(std::size_t count) const {
    MigrationSet out = *this;
    if (count < out.migrations.size()) out.migrations.resize(count);
    return out;
}

const MigrationSet& embedded_migrations() {
    static const MigrationSet set = [] {
        MigrationSet s;
        for (std::size_t i = 0; i < detail::kEmbeddedCount; ++i) {
            const auto& e = detail::kEmbedded[i];
            s.migrations.push_back(Migration{e.version, e.description,
                                             std::string(e.sql, e.sql_len),
                                             std::string(e.checksum, 48)});
        }
        return s;
    }();
    return set;
}

MigrationSet migrator_ignoring_unknown(const MigrationSet& set) {
    MigrationSet out = set;
    out.ignore_missing = true;
    return out;
}

std::string sha384(const std::string& text) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int len = 0;
    if (EVP_Digest(text.data(), text.size(), digest, &len, EVP_sha384(), nullptr) != 1)
        throw Error("sha384 failed");
    return std::string(reinterpret_cast<const char*>(digest), len);
}

}  // namespace halvo::migrations
