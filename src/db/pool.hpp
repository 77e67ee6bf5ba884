// Connection pools over libpq and the query API every module uses to reach the local index:
// parameterised statements, rows read by column name, typed getters and RAII transactions.
#pragma once

// ---------------------------------------------------------------------------------------------
// How to use it
//
//   halvo::db::Pool pool = halvo::db::open_interactive_pool(url);   // 2..20 connections, 5 s
//
//   // One statement: the pool lends a connection for the call.
//   auto rows = pool.query("SELECT id, name, size FROM files WHERE space_id = $1 AND size > $2",
//                          {space_id, std::int64_t{1024}});
//   for (const db::Row& r : rows) {
//       Uuid id = r.uuid("id");
//       std::string name = r.text("name");
//       std::optional<std::int64_t> size = r.opt_int64("size");   // NULL -> nullopt
//   }
//   std::optional<db::Row> one = pool.query_opt("SELECT ... WHERE id = $1", {id});
//   db::Row exactly_one = pool.query_one("SELECT count(*) AS n FROM files");
//   std::uint64_t changed = pool.execute("DELETE FROM files WHERE id = $1", {id});
//
//   // Several statements on one connection, in a transaction: commit() or roll back on scope exit.
//   pool.transaction([&](db::Transaction& tx) {
//       tx.execute("INSERT INTO a (x) VALUES ($1)", {x});
//       tx.execute("UPDATE b SET y = $1 WHERE id = $2", {y, id});
//   });                                        // commits; an exception rolls back and propagates
//
//   auto conn = pool.acquire();               // a lease: goes back to the pool when it ends
//   {
//       db::Transaction tx = conn->begin();   // or conn->begin("BEGIN ISOLATION LEVEL
//       SERIALIZABLE") tx.execute("...", {...}); tx.commit();                          // without
//       it the destructor rolls back
//   }
//
//   // Statements that a cancellation token can stop (the server cancels the running statement):
//   pool.with_token(token).query("SELECT ...");
//
// Rules
// - Values never go into SQL text: every value is a parameter ($1, $2, ...). Identifiers (table
//   names) that must vary come from code, never from outside input; quote them with
//   quote_identifier().
// - Parameters: std::string / std::string_view / const char* (sent untyped, so the server infers
//   text, uuid, jsonb, ... from the statement), bool, std::int32_t, std::int64_t, double, Uuid,
//   db::Json{text} (untyped, fits json and jsonb), db::Bytes{bytes} (bytea),
//   std::chrono::system_clock::time_point (timestamptz), std::nullopt / db::null, and
//   std::optional<T> of any of these (NULL when empty).
// - Rows are read in the server's text form by column name (the name the statement gives the
//   column; use "AS name" for expressions). A missing column throws. A NULL read by a non-optional
//   getter throws; use opt_* or is_null() where NULL is possible. Rows and results are cheap to
//   copy and stay valid after the connection went back to the pool.
// - Errors are db::DbError (a halvo::Error) with the server's message and SQLSTATE; a pool that
//   cannot hand out a connection in time throws db::PoolTimeout. Messages never carry the URL or
//   password.
// - run_script() runs several statements without parameters. It exists for SQL built into the
//   executable (migrations); never pass it text that came from outside.
// - A Pool is a shared handle: copies reach the same connections. A connection serves one caller
//   at a time; waiting callers are served first come, first served.
// - Inside a transaction the Transaction is the only handle: BEGIN on a connection that is not
//   idle is refused (a nested BEGIN would let the inner commit commit the outer work).
// - Every statement runs under its pool's statement_timeout (none when zero); a statement that
//   runs longer, or whose token is cancelled, fails with SQLSTATE 57014 (is_cancelled()).
// ---------------------------------------------------------------------------------------------

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "core/cancel.hpp"
#include "core/error.hpp"
#include "core/ids.hpp"
#include "core/record_row.hpp"

struct pg_conn;
struct pg_result;
struct pg_cancel;

namespace halvo::db {

// A database error: the server's (or libpq's) message, with the SQLSTATE when the server sent one.
class DbError : public Error {
  public:
    explicit DbError(std::string message, std::string sqlstate = {}, std::string constraint = {})
        : Error(std::move(message)),
          sqlstate_(std::move(sqlstate)),
          constraint_(std::move(constraint)) {}
    // Five characters ("23505" unique violation, "40001" serialization failure), or empty.
    const std::string& sqlstate() const { return sqlstate_; }
    bool is_unique_violation() const { return sqlstate_ == "23505"; }
    // Stopped by the statement time limit or through a cancellation token.
    bool is_cancelled() const { return sqlstate_ == "57014"; }
    // The constraint the server names in its error ("home_projects_channel_uq"), or empty.
    const std::string& constraint() const { return constraint_; }

  private:
    std::string sqlstate_;
    std::string constraint_;
};

// A lookup that expected a row and found none (query_one, and lookups that read with query_opt).
DbError no_rows_error();

// No connection became free within the pool's acquire time limit.
class PoolTimeout : public DbError {
  public:
    PoolTimeout() : DbError("pool timed out while waiting for an open connection") {}
};

// Parameter value wrappers.
struct Json {
    std::string text;
};
struct Bytes {
    std::string bytes;
};
struct Null {};
inline constexpr Null null{};

// One bound parameter: its text (or NULL), its type (0 lets the server infer it) and format.
class Param {
  public:
    Param(Null) {}
    Param(std::nullopt_t) {}
    Param(const char* s) : value_(std::string(s)) {}
    Param(std::string s) : value_(std::move(s)) {}
    Param(std::string_view s) : value_(std::string(s)) {}
    Param(bool b) : value_(b ? "t" : "f"), type_(16) {}
    Param(std::int32_t v) : value_(std::to_string(v)), type_(23) {}
    Param(std::int64_t v) : value_(std::to_string(v)), type_(20) {}
    Param(std::uint32_t v) : value_(std::to_string(v)), type_(20) {}
    Param(double v);
    Param(const Uuid& u) : value_(u.hyphenated()), type_(2950) {}
    Param(Json j) : value_(std::move(j.text)) {}
    Param(Bytes b) : value_(std::move(b.bytes)), type_(17), binary_(true) {}
    Param(std::chrono::system_clock::time_point t);
    template <class T>
    Param(const std::optional<T>& v) : Param(v ? Param(*v) : Param(null)) {}

    const std::optional<std::string>& value() const { return value_; }
    unsigned type() const { return type_; }
    bool binary() const { return binary_; }

  private:
    std::optional<std::string> value_;
    unsigned type_ = 0;
    bool binary_ = false;
};

using Params = std::vector<Param>;

struct ResultData;

// One row of a result. Getters take the column name; the value is read from its text form. A
// row is also the record codec's row: rec::read_row<T>(row) reads a whole record by column name.
class Row : public rec::Row {
  public:
    Row(std::shared_ptr<const ResultData> data, int index)
        : data_(std::move(data)), index_(index) {}

    // The record codec's row interface.
    int column_index(std::string_view name) const override;
    bool is_null(int column) const override;
    std::string_view text(int column) const override;
    // The row read as a record (its snake_case keys are the column names).
    template <class T>
    T record() const {
        return rec::read_row<T>(*this);
    }

    bool has_column(std::string_view column) const;
    bool is_null(std::string_view column) const;
    // The raw text of the value, or nothing for NULL.
    std::optional<std::string_view> raw(std::string_view column) const;

    std::string text(std::string_view column) const;
    std::int64_t int64(std::string_view column) const;  // int2, int4, int8
    std::int32_t int32(std::string_view column) const;
    double float64(std::string_view column) const;  // float4, float8, numeric
    bool boolean(std::string_view column) const;
    Uuid uuid(std::string_view column) const;
    // json or jsonb as text (parse it with nlohmann where needed).
    std::string json(std::string_view column) const;
    // bytea decoded from the server's hex form.
    std::string bytes(std::string_view column) const;
    // timestamptz as the server writes it ("2026-01-02 03:04:05.123456+00").
    std::string timestamptz_text(std::string_view column) const;
    // timestamptz as a point in time (microsecond precision).
    std::chrono::system_clock::time_point timestamptz(std::string_view column) const;

    std::optional<std::string> opt_text(std::string_view column) const;
    std::optional<std::int64_t> opt_int64(std::string_view column) const;
    std::optional<std::int32_t> opt_int32(std::string_view column) const;
    std::optional<double> opt_float64(std::string_view column) const;
    std::optional<bool> opt_boolean(std::string_view column) const;
    std::optional<Uuid> opt_uuid(std::string_view column) const;
    std::optional<std::string> opt_json(std::string_view column) const;
    std::optional<std::string> opt_bytes(std::string_view column) const;
    std::optional<std::string> opt_timestamptz_text(std::string_view column) const;
    std::optional<std::chrono::system_clock::time_point> opt_timestamptz(
        std::string_view column) const;

    // Generic form: get<std::string>, get<std::int64_t>, get<bool>, get<Uuid>, get<double>,
    // get<std::int32_t>, get<std::chrono::system_clock::time_point>, and get<std::optional<T>>.
    template <class T>
    T get(std::string_view column) const {
        using std::chrono::system_clock;
        if constexpr (is_optional<T>::value) {
            using V = typename T::value_type;
            if (is_null(column)) return std::nullopt;
            return get<V>(column);
        } else if constexpr (std::is_same_v<T, std::string>) {
            return text(column);
        } else if constexpr (std::is_same_v<T, bool>) {
            return boolean(column);
        } else if constexpr (std::is_same_v<T, std::int64_t>) {
            return int64(column);
        } else if constexpr (std::is_same_v<T, std::int32_t>) {
            return int32(column);
        } else if constexpr (std::is_same_v<T, double>) {
            return float64(column);
        } else if constexpr (std::is_same_v<T, Uuid>) {
            return uuid(column);
        } else if constexpr (std::is_same_v<T, system_clock::time_point>) {
            return timestamptz(column);
        } else {
            static_assert(sizeof(T) == 0, "no getter for this type");
        }
    }

  private:
    template <class T>
    struct is_optional : std::false_type {};
    template <class T>
    struct is_optional<std::optional<T>> : std::true_type {};

    int col(std::string_view column) const;
    std::string_view need(std::string_view column) const;  // throws on NULL
    std::shared_ptr<const ResultData> data_;
    int index_;
};

// The rows of one statement (empty for statements that return none).
class Result {
  public:
    Result() = default;
    explicit Result(std::shared_ptr<const ResultData> data);

    std::size_t size() const;
    bool empty() const { return size() == 0; }
    Row operator[](std::size_t i) const;
    // Rows changed by INSERT/UPDATE/DELETE (and rows returned by SELECT).
    std::uint64_t affected() const;
    std::vector<std::string> columns() const;
    pg_result* raw() const;

    class iterator {
      public:
        using value_type = Row;
        using difference_type = std::ptrdiff_t;
        iterator(const Result* r, std::size_t i) : r_(r), i_(i) {}
        Row operator*() const { return (*r_)[i_]; }
        iterator& operator++() {
            ++i_;
            return *this;
        }
        bool operator==(const iterator& o) const { return i_ == o.i_; }

      private:
        const Result* r_;
        std::size_t i_;
    };
    iterator begin() const { return {this, 0}; }
    iterator end() const { return {this, size()}; }

    // Every row read as a record.
    template <class T>
    std::vector<T> records() const {
        std::vector<T> out;
        out.reserve(size());
        for (const Row& r : *this) out.push_back(r.record<T>());
        return out;
    }

  private:
    std::shared_ptr<const ResultData> data_;
};

class Transaction;

// One open database connection. Usually reached through a Pool lease.
class Connection {
  public:
    // Opens a connection from a PostgreSQL URL or key=value text, giving up at the deadline. A
    // non-zero statement_timeout becomes the session's default limit for every statement.
    static std::unique_ptr<Connection> open(
        const std::string& url, std::chrono::steady_clock::time_point deadline,
        std::chrono::milliseconds statement_timeout = std::chrono::milliseconds(0));
    ~Connection();
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    Result query(std::string_view sql, const Params& params = {});
    // Zero or one row (more than one throws).
    std::optional<Row> query_opt(std::string_view sql, const Params& params = {});
    // Exactly one row (none or more throws).
    Row query_one(std::string_view sql, const Params& params = {});
    // Runs a statement and returns the number of rows it changed.
    std::uint64_t execute(std::string_view sql, const Params& params = {});
    // Several statements without parameters, for SQL built into the executable only.
    void run_script(std::string_view sql);

    // Starts a transaction ("BEGIN" or the given start statement); refused while one is open.
    Transaction begin(std::string_view start = "BEGIN");

    // One round trip to the server; false when the connection is broken or no answer came by
    // the deadline.
    bool ping(std::chrono::steady_clock::time_point deadline);
    bool ping();
    bool is_broken() const;
    // The server's process id serving this connection.
    int backend_pid() const;
    pg_conn* raw() { return conn_; }

    // Statements from now on are cancelled on the server when this token is cancelled (a pool
    // sets it for the time of a lease); nullptr for none.
    void set_token(const CancellationToken* token) { token_ = token; }
    const CancellationToken* token() const { return token_; }

  private:
    explicit Connection(pg_conn* c) : conn_(c) {}
    void cancel_running();
    pg_conn* conn_;
    pg_cancel* cancel_ = nullptr;
    const CancellationToken* token_ = nullptr;
};

// A transaction on one connection: commit() ends it; otherwise the destructor rolls back. Inside
// it, statements go through the transaction itself.
class Transaction {
  public:
    explicit Transaction(Connection& c, std::string_view start = "BEGIN");
    Transaction(Transaction&& o) noexcept : c_(o.c_), open_(o.open_) { o.open_ = false; }
    Transaction& operator=(Transaction&&) = delete;
    ~Transaction();

    Result query(std::string_view sql, const Params& params = {}) {
        return live().query(sql, params);
    }
    std::optional<Row> query_opt(std::string_view sql, const Params& params = {}) {
        return live().query_opt(sql, params);
    }
    Row query_one(std::string_view sql, const Params& params = {}) {
        return live().query_one(sql, params);
    }
    std::uint64_t execute(std::string_view sql, const Params& params = {}) {
        return live().execute(sql, params);
    }
    void run_script(std::string_view sql) { live().run_script(sql); }

    void commit();
    void rollback();
    bool is_open() const { return open_; }

  private:
    Connection& live();
    Connection* c_;
    bool open_;
};

struct PoolSettings {
    std::string name = "pool";  // for log lines
    std::uint32_t max_connections = 10;
    std::uint32_t min_connections = 0;
    std::chrono::milliseconds acquire_timeout{30'000};
    std::chrono::milliseconds max_lifetime{1'800'000};
    std::chrono::milliseconds idle_timeout{600'000};
    bool test_before_acquire = true;
    std::chrono::milliseconds slow_acquire_warning{2'000};
    // Longest a statement may run (0: no limit); the server cancels it past that.
    std::chrono::milliseconds statement_timeout{0};
};

class Pool;
struct PoolShared;

// A connection lent by a pool; it goes back when the lease ends.
class PooledConnection {
  public:
    PooledConnection(PooledConnection&& o) noexcept;
    PooledConnection& operator=(PooledConnection&& o) noexcept;
    PooledConnection(const PooledConnection&) = delete;
    PooledConnection& operator=(const PooledConnection&) = delete;
    ~PooledConnection();

    Connection* operator->() { return conn_.get(); }
    Connection& operator*() { return *conn_; }
    // Closes the connection instead of returning it (after a fault that left it unusable).
    void discard();

  private:
    friend class Pool;
    PooledConnection(std::shared_ptr<PoolShared> pool, std::unique_ptr<Connection> conn,
                     std::chrono::steady_clock::time_point created,
                     std::shared_ptr<const CancellationToken> token);
    void give_back();
    std::shared_ptr<PoolShared> pool_;
    std::unique_ptr<Connection> conn_;
    std::chrono::steady_clock::time_point created_;
    std::shared_ptr<const CancellationToken> token_;
};

// A pool of connections to one database. Copies share the pool.
class Pool {
  public:
    // Opens the pool: fills it to its minimum and tests one connection. Throws DbError.
    static Pool open(const std::string& url, PoolSettings settings);

    // Waits (first come, first served) at most the acquire time limit; throws PoolTimeout.
    PooledConnection acquire() const;

    Result query(std::string_view sql, const Params& params = {}) const;
    std::optional<Row> query_opt(std::string_view sql, const Params& params = {}) const;
    Row query_one(std::string_view sql, const Params& params = {}) const;
    std::uint64_t execute(std::string_view sql, const Params& params = {}) const;
    // Runs fn in a transaction on one connection: commits when fn returns, rolls back when it
    // throws. The transaction is fn's only handle to the connection.
    template <class F>
    auto transaction(F&& fn) const -> std::invoke_result_t<F, Transaction&> {
        auto c = acquire();
        Transaction tx = c->begin();
        if constexpr (std::is_void_v<std::invoke_result_t<F, Transaction&>>) {
            fn(tx);
            tx.commit();
        } else {
            auto r = fn(tx);
            tx.commit();
            return r;
        }
    }

    // The same pool, whose statements are cancelled on the server when `token` is cancelled.
    Pool with_token(CancellationToken token) const;

    // Closes idle connections now and the lent ones when they come back; later acquires fail.
    void close() const;
    bool is_closed() const;

    struct Stats {
        std::uint32_t open;  // connections open (idle and lent)
        std::uint32_t idle;
        std::uint32_t waiting;  // callers waiting in line
    };
    Stats stats() const;
    const PoolSettings& settings() const;

  private:
    explicit Pool(std::shared_ptr<PoolShared> s) : s_(std::move(s)) {}
    std::shared_ptr<PoolShared> s_;
    std::shared_ptr<const CancellationToken> token_;
};

// The interactive pool: 2 to 20 connections, 5 s acquire limit, statements up to 60 s.
Pool open_interactive_pool(const std::string& url);
// The background pool: 0 to 8 connections, 30 s acquire limit, statements up to 30 min.
Pool open_background_pool(const std::string& url);

PoolSettings interactive_pool_settings();
PoolSettings background_pool_settings();

// "name" with embedded quotes doubled, for identifiers chosen by code.
std::string quote_identifier(std::string_view name);

}  // namespace halvo::db
