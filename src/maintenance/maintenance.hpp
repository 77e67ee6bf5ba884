// The maintenance pass over the local index: cached channel messages older than 90 days deleted,
// inline images of user-message events moved into files of their Space, the two tables vacuumed;
// and the background task that runs it 300 s after start and then daily.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>

#include "core/cancel.hpp"
#include "core/clock.hpp"
#include "core/ids.hpp"
#include "db/pool.hpp"

namespace halvo::maintenance {

inline constexpr std::chrono::seconds kFirstDelay{300};
inline constexpr std::chrono::seconds kInterval{86'400};
inline constexpr std::chrono::seconds kChannelRetention{7'776'000};  // 90 days

// Where migrated images are written: the upload store of the document store and the Personal
// Space lookups, filled in by the application at start-up. Each call fails with a halvo::Error.
class UploadStore {
  public:
    virtual ~UploadStore() = default;
    // Writes the bytes as a new file in "uploads/" of the home project's folder in its storage
    // Space, indexes it and returns the file's absolute path.
    virtual std::string save_upload(const db::Pool& pool, const Uuid& home_project,
                                    const std::string& file_name, const std::string& bytes) = 0;
    // The same in the given Space's "uploads/" folder.
    virtual std::string save_upload_in_space(const db::Pool& pool, const Uuid& space,
                                             const std::string& file_name,
                                             const std::string& bytes) = 0;
    // The signed-in person's Personal Space in the workspace, if there is one.
    virtual std::optional<Uuid> find_personal_space(const db::Pool& pool,
                                                    const Uuid& workspace) = 0;
    // The Personal Space to store into for the workspace, created when missing.
    virtual Uuid personal_space_storage(const db::Pool& pool, const Uuid& workspace) = 0;
};

struct PassResult {
    std::uint64_t deleted_cache_rows = 0;
    std::uint64_t rewritten_events = 0;
};

// "jpg", "gif", "webp" or "png" from a data URL's header (the text before its first comma).
std::string image_extension(std::string_view header);

// The retention cutoff: now minus 90 days in UTC, "%Y-%m-%dT%H:%M:%S".
std::string retention_cutoff(Clock::SysTime now);

// Writes one image where its thread belongs (home project first, else the workspace's Personal
// Space) and returns the written file's absolute path. `store` may be null (nothing can be saved).
std::string save_migrated_image(const db::Pool& pool, UploadStore* store,
                                const std::optional<Uuid>& home_project,
                                const std::optional<Uuid>& workspace, const std::string& file_name,
                                const std::string& bytes);

// Moves the inline images of every user-message event into files; the number of rewritten events.
// Throws when the candidate query or an event's update fails (earlier rewrites stay).
std::uint64_t migrate_inline_images(const db::Pool& pool, UploadStore* store);

// One pass; throws when the retention delete, a vacuum fails.
PassResult maintenance_pass(const db::Pool& pool, UploadStore* store,
                            Clock& clock = system_clock());

// The background task: first pass after 300 s, then one every 86,400 s after the previous ended.
// Failures are logged. Returns only when the token is cancelled.
void maintenance_task(db::Pool pool, std::shared_ptr<UploadStore> store,
                      Clock& clock = system_clock(), CancellationToken token = process_token());

}  // namespace halvo::maintenance
