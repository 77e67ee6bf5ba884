// The channel cache row of a project channel, the notification settings map, and the ensure step
// that asks the cloud for a project's channel.
#include "channels/channel_cache.hpp"

#include <map>
#include <mutex>

#include "cloud/chat_request.hpp"
#include "cloud/session.hpp"
#include "core/best_effort.hpp"
#include "core/error.hpp"

namespace halvo::channels {
namespace {

struct ProjectChannelRequest {
    std::string project_uid, name, visibility;
};
HALVO_RECORD(ProjectChannelRequest, HALVO_F("projectUid", project_uid), HALVO_F("name", name),
             HALVO_F("visibility", visibility))

std::optional<Timestamp> parse_time(const std::optional<std::string>& text) {
    if (!text) return std::nullopt;
    auto parsed = parse_rfc3339(*text);
    if (auto* t = std::get_if<Timestamp>(&parsed)) return *t;
    return std::nullopt;  // unreadable counts as none
}

std::optional<std::chrono::system_clock::time_point> as_param(const std::optional<Timestamp>& t) {
    if (!t) return std::nullopt;
    return std::chrono::time_point_cast<std::chrono::system_clock::duration>(*t);
}

std::optional<Timestamp> as_timestamp(
    const std::optional<std::chrono::system_clock::time_point>& t) {
    if (!t) return std::nullopt;
    return std::chrono::time_point_cast<Timestamp::duration>(*t);
}

std::mutex notify_mu;
std::map<Uuid, ChannelNotifySetting>& notify_map() {
    static std::map<Uuid, ChannelNotifySetting> m;
    return m;
}

}  // namespace

void remember_channel_notify_level(const Uuid& channel_id, const std::string& level,
                                   std::optional<Timestamp> muted_until) {
    std::lock_guard lk(notify_mu);
    if (level == "all" && !muted_until)
        notify_map().erase(channel_id);
    else
        notify_map()[channel_id] = {level, muted_until};
}

std::optional<ChannelNotifySetting> channel_notify_setting(const Uuid& channel_id) {
    std::lock_guard lk(notify_mu);
    auto it = notify_map().find(channel_id);
    if (it == notify_map().end()) return std::nullopt;
    return it->second;
}

void upsert_channel_cache(cloud::SessionAccess& access, const db::Pool& pool,
                          const records::CloudChannel& ch) {
    std::string org;
    try {
        org = cloud::current_org_id(access).value_or("");
    } catch (const std::exception&) {
        log_best_effort_failure("halvo_lib::channels", "reading the current organisation");
    }
    // Without the cloud's read mark, everything but the unread tail counts as read.
    const std::int64_t last_read =
        ch.last_read_seq.value_or(std::max<std::int64_t>(0, ch.seq - ch.unread));
    const auto muted_until = parse_time(ch.muted_until);
    pool.execute(
        "insert into channel_cache (id, org_id, project_uid, space_project_id, title, last_seq, "
        "last_read_seq, mentions, unread, visibility, notify_level, muted_until, archived_at, "
        "updated_at) values ($1, $2, $3, $4, $5, $6, $7, $8, $9, $10, $11, $12, $13, now()) "
        "on conflict (id) do update set org_id = excluded.org_id, "
        "project_uid = coalesce(excluded.project_uid, channel_cache.project_uid), "
        "space_project_id = coalesce(excluded.space_project_id, channel_cache.space_project_id), "
        "title = coalesce(excluded.title, channel_cache.title), "
        "last_seq = greatest(channel_cache.last_seq, excluded.last_seq), "
        "last_read_seq = greatest(channel_cache.last_read_seq, excluded.last_read_seq), "
        "mentions = excluded.mentions, "
        // A listing older than a local mark-read must not bring the count back.
        "unread = case when excluded.last_read_seq >= channel_cache.last_read_seq "
        "then excluded.unread else channel_cache.unread end, "
        "visibility = coalesce(excluded.visibility, channel_cache.visibility), "
        "notify_level = excluded.notify_level, muted_until = excluded.muted_until, "
        "archived_at = excluded.archived_at, updated_at = now()",
        {ch.id, org, ch.project_uid, ch.space_project_id, ch.title, ch.seq, last_read, ch.mentions,
         ch.unread, ch.visibility, ch.notify_level, as_param(muted_until),
         as_param(parse_time(ch.archived_at))});
    remember_channel_notify_level(ch.id, ch.notify_level.value_or("all"), muted_until);
}

std::optional<CachedChannel> cached_project_channel(const db::Pool& pool, const Uuid& channel_id) {
    auto row = pool.query_opt(
        "select id, project_uid, space_project_id, title, last_seq, last_read_seq, mentions, "
        "visibility, notify_level, muted_until, unread, archived_at from channel_cache "
        "where id = $1",
        {channel_id});
    if (!row) return std::nullopt;
    CachedChannel c;
    c.id = row->uuid("id");
    c.project_uid = row->opt_text("project_uid");
    c.space_project_id = row->opt_text("space_project_id");
    c.title = row->opt_text("title");
    c.last_seq = row->int64("last_seq");
    c.last_read_seq = row->int64("last_read_seq");
    c.unread = row->int64("unread");
    c.mentions = row->int64("mentions");
    c.visibility = row->opt_text("visibility");
    c.notify_level = row->opt_text("notify_level");
    c.muted_until = as_timestamp(row->opt_timestamptz("muted_until"));
    c.archived_at = as_timestamp(row->opt_timestamptz("archived_at"));
    return c;
}

CachedChannel ensure_project_channel(cloud::SessionAccess& access, const db::Pool& pool,
                                     const std::string& project_uid, const std::string& name,
                                     const std::string& visibility) {
    auto channel = cloud::chat_request<records::CloudChannel>(
        access, "POST", "/channels/project", ProjectChannelRequest{project_uid, name, visibility});
    upsert_channel_cache(access, pool, channel);
    auto cached = cached_project_channel(pool, channel.id);
    if (!cached) throw Error("project channel vanished from cache");
    return *cached;
}

}  // namespace halvo::channels
