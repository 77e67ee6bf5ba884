// The storage commands: the size of the local index, its tables summed by category (largest
// first) and when the channel mirror was last vacuumed by a maintenance pass.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/clock.hpp"
#include "db/pool.hpp"
#include "maintenance/maintenance.hpp"

namespace halvo::maintenance {

struct StorageCategory {
    std::string key;
    std::int64_t bytes = 0;
};

struct StorageBreakdown {
    std::int64_t database_bytes = 0;
    std::vector<StorageCategory> categories;
    std::optional<std::string> last_cleanup;
};

// {"database_bytes", "categories": [{"key", "bytes"}], "last_cleanup"} in that order.
std::string to_json(const StorageBreakdown& breakdown);

// "agents", "email", "calendar", "chat", "wiki" or "other" by the table's name alone.
std::string table_category(std::string_view table);

// RFC 3339 in UTC with "+00:00", with a fraction of 3 or 6 digits only when the time has one.
std::string rfc3339_utc(Clock::SysTime t);

StorageBreakdown compute_storage_breakdown(const db::Pool& pool);

// The command `storage_breakdown`.
StorageBreakdown storage_breakdown(const db::Pool& pool);
// The command `storage_run_maintenance`: one maintenance pass on the pool, then the breakdown.
// A failed pass fails the command with the pass's error and computes no breakdown.
StorageBreakdown storage_run_maintenance(const db::Pool& pool, UploadStore* store,
                                         Clock& clock = system_clock());

}  // namespace halvo::maintenance
