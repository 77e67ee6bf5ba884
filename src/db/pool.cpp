// The connection pool: a first-come permit line bounds the open connections, idle connections are
// tested before hand-out, and a reaper closes old and long-idle ones and keeps the minimum open.
#include <libpq-fe.h>

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <future>
#include <mutex>

#include "core/log.hpp"
#include "core/runtime.hpp"
#include "db/pool.hpp"

namespace halvo::db {

using Steady = std::chrono::steady_clock;

struct PoolShared {
    struct Idle {
        std::unique_ptr<Connection> conn;
        Steady::time_point created;
        Steady::time_point idle_since;
    };
    struct Waiter {
        std::condition_variable cv;
        bool granted = false;
    };

    std::string url;
    PoolSettings s;
    std::mutex mu;
    std::deque<Idle> idle;
    std::uint32_t size = 0;     // open connections, idle and lent (and ones being opened)
    std::uint32_t permits = 0;  // free places for callers; a lent connection holds one
    std::deque<Waiter*> waiters;
    bool closed = false;
    CancellationToken stop;

    ~PoolShared() { stop.cancel(); }

    // Under mu: the freed permit goes to the first waiter in line, else back to the pile.
    void release_permit_locked() {
        if (!waiters.empty()) {
            auto* w = waiters.front();
            waiters.pop_front();
            w->granted = true;
            w->cv.notify_one();
        } else {
            ++permits;
        }
    }

    bool expired(Steady::time_point created, Steady::time_point now) const {
        return now - created >= s.max_lifetime;
    }

    // Takes a permit in arrival order, waiting until the deadline.
    void take_permit(Steady::time_point deadline) {
        std::unique_lock lk(mu);
        if (closed) throw DbError("the connection pool is closed");
        if (waiters.empty() && permits > 0) {
            --permits;
            return;
        }
        Waiter w;
        waiters.push_back(&w);
        w.cv.wait_until(lk, deadline, [&] { return w.granted || closed; });
        if (!w.granted) {
            waiters.erase(std::find(waiters.begin(), waiters.end(), &w));
            if (closed) throw DbError("the connection pool is closed");
            throw PoolTimeout();
        }
        if (closed) {
            release_permit_locked();
            throw DbError("the connection pool is closed");
        }
    }

    // Closes old and long-idle connections and tops the pool up to its minimum.
    void reap() {
        std::vector<std::unique_ptr<Connection>> doomed;
        bool top_up = false;
        {
            std::lock_guard lk(mu);
            if (closed) return;
            auto now = Steady::now();
            for (auto it = idle.begin(); it != idle.end();) {
                bool old = expired(it->created, now);
                bool stale = now - it->idle_since >= s.idle_timeout && size > s.min_connections;
                if (old || stale) {
                    doomed.push_back(std::move(it->conn));
                    it = idle.erase(it);
                    --size;
                } else {
                    ++it;
                }
            }
            if (size < s.min_connections && waiters.empty() && permits > 0) {
                --permits;
                ++size;
                top_up = true;
            }
        }
        doomed.clear();
        if (!top_up) return;
        std::unique_ptr<Connection> c;
        try {
            c = Connection::open(url, Steady::now() + s.acquire_timeout, s.statement_timeout);
        } catch (const std::exception& e) {
            log::get("halvo_lib::db::pool")
                ->warn("{}: could not open a connection: {}", s.name, e.what());
        }
        std::lock_guard lk(mu);
        if (c && !closed) {
            auto now = Steady::now();
            idle.push_back({std::move(c), now, now});
        } else {
            --size;
        }
        release_permit_locked();
    }

    static void start_reaper(const std::shared_ptr<PoolShared>& shared) {
        std::weak_ptr<PoolShared> weak = shared;
        auto token = shared->stop;
        auto period = std::min(shared->s.idle_timeout, shared->s.max_lifetime) / 4;
        period = std::clamp(period, std::chrono::milliseconds(10), std::chrono::milliseconds(5000));
        rt::spawn("db pool reaper " + shared->s.name, [weak, token, period] {
            while (!token.wait_for(period)) {
                auto s = weak.lock();
                if (!s) return;
                s->reap();
            }
        });
    }
};

// ---- leases ------------------------------------------------------------------------------------

PooledConnection::PooledConnection(std::shared_ptr<PoolShared> pool,
                                   std::unique_ptr<Connection> conn, Steady::time_point created,
                                   std::shared_ptr<const CancellationToken> token)
    : pool_(std::move(pool)), conn_(std::move(conn)), created_(created), token_(std::move(token)) {
    // The lease holds the token, so the connection's pointer to it stays valid while lent.
    conn_->set_token(token_.get());
}

PooledConnection::PooledConnection(PooledConnection&& o) noexcept
    : pool_(std::move(o.pool_)),
      conn_(std::move(o.conn_)),
      created_(o.created_),
      token_(std::move(o.token_)) {}

PooledConnection& PooledConnection::operator=(PooledConnection&& o) noexcept {
    if (this != &o) {
        give_back();
        pool_ = std::move(o.pool_);
        conn_ = std::move(o.conn_);
        created_ = o.created_;
        token_ = std::move(o.token_);
    }
    return *this;
}

PooledConnection::~PooledConnection() {
    give_back();
}

void PooledConnection::discard() {
    if (!pool_) return;
    conn_.reset();
    give_back();
}

void PooledConnection::give_back() {
    if (!pool_) return;
    auto pool = std::move(pool_);
    pool_.reset();
    if (conn_) conn_->set_token(nullptr);
    token_.reset();
    std::unique_ptr<Connection> doomed;
    // A connection left inside a transaction (or broken) is not lent again.
    bool reusable =
        conn_ && !conn_->is_broken() && PQtransactionStatus(conn_->raw()) == PQTRANS_IDLE;
    {
        std::lock_guard lk(pool->mu);
        auto now = Steady::now();
        if (reusable && !pool->closed && !pool->expired(created_, now)) {
            pool->idle.push_back({std::move(conn_), created_, now});
        } else {
            doomed = std::move(conn_);
            --pool->size;
        }
        pool->release_permit_locked();
    }
}

// ---- the pool ----------------------------------------------------------------------------------

Pool Pool::open(const std::string& url, PoolSettings settings) {
    char* err = nullptr;
    PQconninfoOption* opts = PQconninfoParse(url.c_str(), &err);
    if (!opts) {
        std::string msg = err ? std::string(err) : "invalid connection URL";
        if (err) PQfreemem(err);
        while (!msg.empty() && (msg.back() == '\n' || msg.back() == ' ')) msg.pop_back();
        throw DbError("invalid database URL: " + msg);
    }
    PQconninfoFree(opts);
    if (settings.max_connections == 0) settings.max_connections = 1;
    settings.min_connections = std::min(settings.min_connections, settings.max_connections);

    auto shared = std::make_shared<PoolShared>();
    shared->url = url;
    shared->s = std::move(settings);
    shared->permits = shared->s.max_connections;
    Pool pool(shared);
    auto deadline = Steady::now() + shared->s.acquire_timeout;
    // The minimum is opened side by side: each connection is a round of authentication.
    std::vector<std::future<std::unique_ptr<Connection>>> opening;
    for (std::uint32_t i = 0; i < shared->s.min_connections; ++i)
        opening.push_back(rt::spawn_blocking([url, deadline, limit = shared->s.statement_timeout] {
            return Connection::open(url, deadline, limit);
        }));
    std::exception_ptr failed;
    for (auto& f : opening) {
        try {
            auto c = f.get();
            auto now = Steady::now();
            std::lock_guard lk(shared->mu);
            shared->idle.push_back({std::move(c), now, now});
            ++shared->size;
        } catch (...) {
            if (!failed) failed = std::current_exception();
        }
    }
    if (failed) std::rethrow_exception(failed);
    {
        auto c = pool.acquire();
        if (!c->ping(std::max(deadline, Steady::now() + std::chrono::seconds(1))))
            throw DbError("the new database connection did not answer");
    }
    PoolShared::start_reaper(shared);
    return pool;
}

PooledConnection Pool::acquire() const {
    auto started = Steady::now();
    auto deadline = started + s_->s.acquire_timeout;
    s_->take_permit(deadline);
    // From here the permit must be given back on every failure.
    for (;;) {
        std::optional<PoolShared::Idle> got;
        {
            std::lock_guard lk(s_->mu);
            if (!s_->idle.empty()) {
                got = std::move(s_->idle.back());
                s_->idle.pop_back();
            } else {
                ++s_->size;
            }
        }
        std::unique_ptr<Connection> conn;
        Steady::time_point created;
        if (got) {
            // The test is bounded by the acquire limit: a frozen server must not hold the caller.
            bool ok =
                !s_->expired(got->created, Steady::now()) &&
                (!s_->s.test_before_acquire ||
                 got->conn->ping(std::max(deadline, Steady::now() + std::chrono::seconds(1))));
            if (!ok) {
                got->conn.reset();
                std::lock_guard lk(s_->mu);
                --s_->size;
                continue;
            }
            conn = std::move(got->conn);
            created = got->created;
        } else {
            try {
                conn = Connection::open(s_->url, deadline, s_->s.statement_timeout);
            } catch (...) {
                std::lock_guard lk(s_->mu);
                --s_->size;
                s_->release_permit_locked();
                throw;
            }
            created = Steady::now();
        }
        auto took = Steady::now() - started;
        if (took > s_->s.slow_acquire_warning)
            log::get("halvo_lib::db::pool")
                ->warn("{}: acquiring a connection took {} ms", s_->s.name,
                       std::chrono::duration_cast<std::chrono::milliseconds>(took).count());
        return PooledConnection(s_, std::move(conn), created, token_);
    }
}

Result Pool::query(std::string_view sql, const Params& params) const {
    return acquire()->query(sql, params);
}

std::optional<Row> Pool::query_opt(std::string_view sql, const Params& params) const {
    return acquire()->query_opt(sql, params);
}

Row Pool::query_one(std::string_view sql, const Params& params) const {
    return acquire()->query_one(sql, params);
}

std::uint64_t Pool::execute(std::string_view sql, const Params& params) const {
    return acquire()->execute(sql, params);
}

Pool Pool::with_token(CancellationToken token) const {
    Pool p(s_);
    p.token_ = std::make_shared<const CancellationToken>(std::move(token));
    return p;
}

void Pool::close() const {
    std::deque<PoolShared::Idle> doomed;
    {
        std::lock_guard lk(s_->mu);
        if (s_->closed) return;
        s_->closed = true;
        doomed.swap(s_->idle);
        s_->size -= static_cast<std::uint32_t>(doomed.size());
        for (auto* w : s_->waiters) w->cv.notify_one();
    }
    s_->stop.cancel();
}

bool Pool::is_closed() const {
    std::lock_guard lk(s_->mu);
    return s_->closed;
}

Pool::Stats Pool::stats() const {
    std::lock_guard lk(s_->mu);
    return {s_->size, static_cast<std::uint32_t>(s_->idle.size()),
            static_cast<std::uint32_t>(s_->waiters.size())};
}

const PoolSettings& Pool::settings() const {
    return s_->s;
}

PoolSettings interactive_pool_settings() {
    PoolSettings s;
    s.name = "interactive";
    s.max_connections = 20;
    s.min_connections = 2;
    s.acquire_timeout = std::chrono::seconds(5);
    // The front end waits on these statements; one that runs a minute is stuck, not busy.
    s.statement_timeout = std::chrono::seconds(60);
    return s;
}

PoolSettings background_pool_settings() {
    PoolSettings s;
    s.name = "background";
    s.max_connections = 8;
    s.min_connections = 0;
    s.acquire_timeout = std::chrono::seconds(30);
    // Long upkeep (vacuums, re-indexing) runs here; the limit only ends statements that hang.
    s.statement_timeout = std::chrono::minutes(30);
    return s;
}

Pool open_interactive_pool(const std::string& url) {
    return Pool::open(url, interactive_pool_settings());
}
Pool open_background_pool(const std::string& url) {
    return Pool::open(url, background_pool_settings());
}

}  // namespace halvo::db
