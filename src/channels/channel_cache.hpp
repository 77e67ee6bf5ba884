// The cached project channels: the `channel_cache` row written from a cloud channel and read back,
// the per-channel notification settings, and `ensure_project_channel`, which asks the cloud for a
// project's channel and caches it.
#pragma once

#include <chrono>
#include <optional>
#include <string>

#include "cloud/session.hpp"
#include "core/ids.hpp"
#include "core/timestamp.hpp"
#include "db/pool.hpp"
#include "records/chat.hpp"

namespace halvo::channels {

// One `channel_cache` row as read back (also what the front end receives).
using CachedChannel = records::ProjectChannelEntry;

// `upsert_channel_cache`: inserts the channel's row or updates it under the current organisation:
// optional texts keep the stored value when the cloud sends none, sequence marks never go down,
// the unread count is taken only when the read mark is not behind the stored one. Then remembers
// the channel's notification level. Throws the database error.
void upsert_channel_cache(cloud::SessionAccess& access, const db::Pool& pool,
                          const records::CloudChannel& channel);

// `cached_project_channel`: the channel's row, or nothing. Throws the database error.
std::optional<CachedChannel> cached_project_channel(const db::Pool& pool, const Uuid& channel_id);

// `ensure_project_channel`: POST "/channels/project" with the project's uid, name and visibility,
// the answer written into the cache, and the cached row read back ("project channel vanished from
// cache" when it is gone). Throws the request's or the database's error.
CachedChannel ensure_project_channel(cloud::SessionAccess& access, const db::Pool& pool,
                                     const std::string& project_uid, const std::string& name,
                                     const std::string& visibility);

// The process-wide notification settings of channels.
struct ChannelNotifySetting {
    std::string level;
    std::optional<Timestamp> muted_until;
};
// `remember_channel_notify_level`: level "all" without a mute forgets the channel's entry; any
// other combination sets it. Never fails.
void remember_channel_notify_level(const Uuid& channel_id, const std::string& level,
                                   std::optional<Timestamp> muted_until);
// The channel's entry; nothing means level "all" without a mute.
std::optional<ChannelNotifySetting> channel_notify_setting(const Uuid& channel_id);

}  // namespace halvo::channels
