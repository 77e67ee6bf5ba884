// The current person and the local identity rows.
#include "identity/identity.hpp"

#include "core/log.hpp"
#include "session/session.hpp"
#include "session/store.hpp"

namespace halvo::identity {
namespace {

constexpr const char* kUserColumns = "select id, workos_user_id, name, email from users";

LocalUser user_of(const db::Row& r) {
    return LocalUser{r.uuid("id"), r.opt_text("workos_user_id"), r.opt_text("name"),
                     r.opt_text("email")};
}

constexpr const char* kUpsertPerson =
    "insert into person_caches (org_id, workos_user_id) values ($1, $2) on conflict (org_id) do "
    "update set workos_user_id = excluded.workos_user_id, updated_at = now()";

}  // namespace

std::optional<std::string> load_current_session() {
    auto s = session::session_store(session::read_active_org())->load();
    if (!s) return std::nullopt;
    return s->user.id;
}

std::optional<LocalUser> local_identity(const db::Pool& pool) {
    if (auto user_id = load_current_session()) {
        if (auto row = pool.query_opt(std::string(kUserColumns) + " where workos_user_id = $1",
                                      {*user_id}))
            return user_of(*row);
    }
    auto row = pool.query_opt(std::string(kUserColumns) + " order by created_at asc limit 1");
    if (!row) return std::nullopt;
    return user_of(*row);
}

LocalUser get_or_create_identity(const db::Pool& pool, const std::string& name,
                                 const std::string& email) {
    if (auto row = pool.query_opt(std::string(kUserColumns) + " where email = $1", {email}))
        return user_of(*row);
    return user_of(pool.query_one(
        "insert into users (name, email) values ($1, $2) returning id, workos_user_id, name, email",
        {name, email}));
}

LocalUser upsert_signed_in_user(const db::Pool& pool, const std::string& workos_user_id,
                                const std::string& name, const std::string& email) {
    return user_of(pool.query_one(
        "insert into users (workos_user_id, name, email) values ($1, $2, $3) on conflict (email) "
        "do update set workos_user_id = excluded.workos_user_id, name = excluded.name returning "
        "id, workos_user_id, name, email",
        {workos_user_id, name, email}));
}

bool is_sole_identity(const db::Pool& pool, const std::string& workos_user_id) {
    auto row = pool.query_one(
        "select exists(select 1 from users where workos_user_id = $1) and not exists(select 1 from "
        "users where workos_user_id <> $1) as sole",
        {workos_user_id});
    return row.boolean("sole");
}

void person_caches_switch(const db::Pool& pool, const std::string& org, const std::string& person) {
    auto row = pool.query_opt("select workos_user_id from person_caches where org_id = $1", {org});
    if (row && row->text("workos_user_id") == person) return;
    if (!row && is_sole_identity(pool, person)) {
        pool.execute(kUpsertPerson, {org, person});
        return;
    }
    pool.transaction([&](db::Transaction& c) {
        c.execute("delete from dm_channels where org_id = $1", {org});
        c.execute("delete from dm_messages where org_id = $1", {org});
        c.execute("delete from dm_sync where org_id = $1", {org});
        c.execute("delete from channel_cache where org_id = $1 and visibility = 'private'", {org});
        c.execute(
            "delete from channel_messages_cache m using channel_cache c where m.channel_id = c.id "
            "and c.org_id = $1",
            {org});
        c.execute(
            "update channel_cache set last_read_seq = 0, unread = 0, mentions = 0, notify_level = "
            "null, muted_until = null where org_id = $1",
            {org});
        c.execute("delete from user_prefs_cache where org_id = $1", {org});
        c.execute(
            "delete from message_reactions_cache r where not exists (select 1 from "
            "channel_messages_cache m where m.id = r.message_id) and not exists (select 1 from "
            "dm_messages d where d.id = r.message_id)");
        c.execute(kUpsertPerson, {org, person});
    });
    log::get("halvo_lib::personal")
        ->info(
            "personal: somebody else signed in to this org on this computer — its DM, channel and "
            "notification caches were cleared and are refetched for them");
}

}  // namespace halvo::identity
