// The migration runner over one pooled connection that holds the advisory lock for the whole run.
#include "db/migrator.hpp"

#include <chrono>
#include <map>

#include "core/error.hpp"
#include "core/log.hpp"

namespace halvo::db {

namespace {

// One lock per database: two runners never migrate the same database at once.
constexpr const char* kLockKey = "hashtextextended('halvo migrations ' || current_database(), 0)";

std::string table() {
    return quote_identifier(kMigrationsTable);
}

void apply(Connection& c, const migrations::Migration& m, bool no_tx) {
    auto started = std::chrono::steady_clock::now();
    auto record = [&](auto& conn) {
        conn.execute("insert into " + table() +
                         " (version, description, success, checksum, execution_time)"
                         " values ($1, $2, true, $3, -1)",
                     {m.version, m.description, Bytes{m.checksum}});
    };
    try {
        if (no_tx) {
            c.run_script(m.sql);
            record(c);
        } else {
            Transaction tx = c.begin();
            tx.run_script(m.sql);
            record(tx);
            tx.commit();
        }
    } catch (Error& e) {
        e.context("while executing migration " + std::to_string(m.version));
        throw;
    }
    auto elapsed = std::chrono::duration_cast<std::chrono::nanoseconds>(
                       std::chrono::steady_clock::now() - started)
                       .count();
    c.execute("update " + table() + " set execution_time = $1 where version = $2",
              {static_cast<std::int64_t>(elapsed), m.version});
}

void run_locked(Connection& c, const migrations::MigrationSet& set) {
    c.execute("create table if not exists " + table() +
              " (\n"
              "    version bigint primary key,\n"
              "    description text not null,\n"
              "    installed_on timestamptz not null default now(),\n"
              "    success boolean not null,\n"
              "    checksum bytea not null,\n"
              "    execution_time bigint not null\n"
              ")");
    if (auto dirty = c.query_opt("select version from " + table() +
                                 " where success = false order by version limit 1")) {
        auto v = std::to_string(dirty->int64("version"));
        throw Error("migration " + v + " is partially applied; fix and remove row from `" +
                    std::string(kMigrationsTable) + "` table");
    }
    std::map<std::int64_t, std::string> applied;
    for (const Row& r : c.query("select version, checksum from " + table() + " order by version"))
        applied[r.int64("version")] = r.bytes("checksum");
    if (!set.ignore_missing) {
        for (const auto& [v, sum] : applied)
            if (!set.contains(v))
                throw Error("migration " + std::to_string(v) +
                            " was previously applied but is missing in the resolved migrations");
    }
    for (const auto& m : set.migrations) {
        if (auto it = applied.find(m.version); it != applied.end()) {
            if (it->second != m.checksum)
                throw Error("migration " + std::to_string(m.version) +
                            " was previously applied but has been modified");
            continue;
        }
        apply(c, m, set.no_tx);
    }
}

}  // namespace

void run_migrations(const Pool& pool, const migrations::MigrationSet& set) {
    auto c = pool.acquire();
    // A fresh index applies every migration in a commit of its own (two with the bookkeeping):
    // none of them waits for its WAL flush. A crash can only lose the last few whole migrations,
    // which the next start applies again from the bookkeeping, and the first durable commit after
    // the run flushes them all. The setting is this session's and is reset before the connection
    // goes back to the pool.
    c->execute("set synchronous_commit = off");
    // A migration may rewrite a large table: no statement limit while migrating; the pool's own
    // limit (the session default) comes back with the reset.
    c->execute("set statement_timeout = 0");
    auto reset_session = [&] {
        c->execute("reset synchronous_commit");
        c->execute("reset statement_timeout");
    };
    bool discarded = false;
    try {
        if (!set.locking) {
            run_locked(*c, set);
        } else {
            c->execute(std::string("select pg_advisory_lock(") + kLockKey + ")");
            try {
                run_locked(*c, set);
            } catch (...) {
                try {
                    c->execute(std::string("select pg_advisory_unlock(") + kLockKey + ")");
                } catch (const std::exception&) {
                    // The lock ends with the session: never hand such a connection back.
                    c.discard();
                    discarded = true;
                }
                throw;
            }
            c->execute(std::string("select pg_advisory_unlock(") + kLockKey + ")");
        }
    } catch (...) {
        if (!discarded) {
            try {
                reset_session();
            } catch (const std::exception&) {
                c.discard();
            }
        }
        throw;
    }
    reset_session();
}

std::vector<std::int64_t> applied_versions(const Pool& pool) {
    std::vector<std::int64_t> out;
    for (const Row& r : pool.query("select version from " + table()))
        out.push_back(r.int64("version"));
    return out;
}

std::optional<std::int64_t> applied_maximum(const Pool& pool) {
    return pool.query_one("select max(version) as v from " + table()).opt_int64("v");
}

}  // namespace halvo::db
