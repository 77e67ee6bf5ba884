// One libpq connection: opening with a deadline, parameterised statements, results and rows read
// by column name, transactions.
#include <libpq-fe.h>
#include <poll.h>

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstring>
#include <ctime>

#include "core/log.hpp"
#include "core/text.hpp"
#include "core/timestamp.hpp"
#include "db/pool.hpp"

namespace halvo::db {

struct ResultData {
    PGresult* res = nullptr;
    ~ResultData() {
        if (res) PQclear(res);
    }
};

namespace {

std::string trimmed(const char* s) {
    return s ? std::string(text::trim(s)) : std::string();
}

std::string conn_error(PGconn* c, const char* fallback) {
    auto m = trimmed(c ? PQerrorMessage(c) : nullptr);
    return m.empty() ? std::string(fallback) : m;
}

DbError result_error(PGconn* c, PGresult* res) {
    std::string state = trimmed(PQresultErrorField(res, PG_DIAG_SQLSTATE));
    std::string msg = trimmed(PQresultErrorField(res, PG_DIAG_MESSAGE_PRIMARY));
    if (msg.empty()) msg = trimmed(PQresultErrorMessage(res));
    if (msg.empty()) msg = conn_error(c, "the database statement failed");
    auto detail = trimmed(PQresultErrorField(res, PG_DIAG_MESSAGE_DETAIL));
    if (!detail.empty()) msg += " (" + detail + ")";
    return DbError(msg, state, trimmed(PQresultErrorField(res, PG_DIAG_CONSTRAINT_NAME)));
}

void notice_to_log(void*, const char* message) {
    static auto lg = log::get("halvo_lib::db::notice");
    lg->debug("{}", text::trim(message ? message : ""));
}

template <class T>
T parse_int(std::string_view s, std::string_view column) {
    T v{};
    auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    if (ec != std::errc() || p != s.data() + s.size())
        throw DbError("column \"" + std::string(column) + "\" holds no integer: " + std::string(s));
    return v;
}

}  // namespace

// ---- parameters --------------------------------------------------------------------------------

Param::Param(double v) : type_(701) {
    if (std::isnan(v))
        value_ = "NaN";
    else if (std::isinf(v))
        value_ = v > 0 ? "Infinity" : "-Infinity";
    else {
        char buf[64];
        auto [p, ec] = std::to_chars(buf, buf + sizeof buf, v);
        value_ = std::string(buf, p);
    }
}

Param::Param(std::chrono::system_clock::time_point t) : type_(1184) {
    auto us = std::chrono::duration_cast<std::chrono::microseconds>(t.time_since_epoch()).count();
    auto secs = us / 1'000'000;
    auto frac = us % 1'000'000;
    if (frac < 0) {
        frac += 1'000'000;
        --secs;
    }
    std::time_t tt = static_cast<std::time_t>(secs);
    std::tm tm{};
    ::gmtime_r(&tt, &tm);
    char buf[80];
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d:%02d:%02d.%06lld+00", tm.tm_year + 1900,
                  tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec,
                  static_cast<long long>(frac));
    value_ = buf;
}

// ---- rows and results --------------------------------------------------------------------------

Result::Result(std::shared_ptr<const ResultData> data) : data_(std::move(data)) {}

std::size_t Result::size() const {
    return data_ ? static_cast<std::size_t>(PQntuples(data_->res)) : 0;
}

Row Result::operator[](std::size_t i) const {
    if (i >= size()) throw DbError("row " + std::to_string(i) + " is out of range");
    return Row(data_, static_cast<int>(i));
}

std::uint64_t Result::affected() const {
    if (!data_) return 0;
    const char* n = PQcmdTuples(data_->res);
    if (!n || !*n) return PQresultStatus(data_->res) == PGRES_TUPLES_OK ? size() : 0;
    return text::parse_u64(n).value_or(0);
}

pg_result* Result::raw() const {
    return data_ ? data_->res : nullptr;
}

std::vector<std::string> Result::columns() const {
    std::vector<std::string> out;
    if (!data_) return out;
    for (int i = 0; i < PQnfields(data_->res); ++i) out.emplace_back(PQfname(data_->res, i));
    return out;
}

int Row::column_index(std::string_view name) const {
    int n = PQnfields(data_->res);
    for (int i = 0; i < n; ++i)
        if (name == PQfname(data_->res, i)) return i;
    return -1;
}

bool Row::is_null(int column) const {
    return PQgetisnull(data_->res, index_, column) != 0;
}

std::string_view Row::text(int column) const {
    return std::string_view(PQgetvalue(data_->res, index_, column),
                            static_cast<std::size_t>(PQgetlength(data_->res, index_, column)));
}

int Row::col(std::string_view column) const {
    int i = column_index(column);
    if (i < 0) throw DbError("no column \"" + std::string(column) + "\" in the result");
    return i;
}

bool Row::has_column(std::string_view column) const {
    return column_index(column) >= 0;
}

bool Row::is_null(std::string_view column) const {
    return PQgetisnull(data_->res, index_, col(column)) != 0;
}

std::optional<std::string_view> Row::raw(std::string_view column) const {
    int c = col(column);
    if (is_null(c)) return std::nullopt;
    return text(c);
}

std::string_view Row::need(std::string_view column) const {
    auto v = raw(column);
    if (!v) throw DbError("column \"" + std::string(column) + "\" is NULL");
    return *v;
}

std::string Row::text(std::string_view column) const {
    return std::string(need(column));
}
std::int64_t Row::int64(std::string_view column) const {
    return parse_int<std::int64_t>(need(column), column);
}
std::int32_t Row::int32(std::string_view column) const {
    return parse_int<std::int32_t>(need(column), column);
}

double Row::float64(std::string_view column) const {
    auto s = need(column);
    if (s == "NaN") return std::nan("");
    if (s == "Infinity") return HUGE_VAL;
    if (s == "-Infinity") return -HUGE_VAL;
    double v{};
    auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    if (ec != std::errc() || p != s.data() + s.size())
        throw DbError("column \"" + std::string(column) + "\" holds no number: " + std::string(s));
    return v;
}

bool Row::boolean(std::string_view column) const {
    auto s = need(column);
    if (s == "t") return true;
    if (s == "f") return false;
    throw DbError("column \"" + std::string(column) + "\" holds no boolean: " + std::string(s));
}

Uuid Row::uuid(std::string_view column) const {
    auto s = need(column);
    auto u = Uuid::parse(s);
    if (!u)
        throw DbError("column \"" + std::string(column) + "\" holds no UUID: " + std::string(s));
    return *u;
}

std::string Row::json(std::string_view column) const {
    return text(column);
}

// bytea and timestamptz use the record codec's readers, so a column reads the same either way.
std::string Row::bytes(std::string_view column) const {
    std::vector<std::uint8_t> out;
    if (!rec::detail::row_bytes(need(column), out))
        throw DbError("column \"" + std::string(column) + "\" holds no bytea in hex form");
    return std::string(out.begin(), out.end());
}

std::string Row::timestamptz_text(std::string_view column) const {
    return text(column);
}

std::chrono::system_clock::time_point Row::timestamptz(std::string_view column) const {
    auto s = need(column);
    auto t = parse_rfc3339(s);
    if (auto* err = std::get_if<std::string>(&t))
        throw DbError("column \"" + std::string(column) +
                      "\" holds no ISO timestamp: " + std::string(s) + " (" + *err + ")");
    return std::chrono::time_point_cast<std::chrono::system_clock::duration>(
        std::get<Timestamp>(t));
}

#define HALVO_DB_OPT(name, type)                                         \
    std::optional<type> Row::opt_##name(std::string_view column) const { \
        if (is_null(column)) return std::nullopt;                        \
        return name(column);                                             \
    }
HALVO_DB_OPT(text, std::string)
HALVO_DB_OPT(int64, std::int64_t)
HALVO_DB_OPT(int32, std::int32_t)
HALVO_DB_OPT(float64, double)
HALVO_DB_OPT(boolean, bool)
HALVO_DB_OPT(uuid, Uuid)
HALVO_DB_OPT(json, std::string)
HALVO_DB_OPT(bytes, std::string)
HALVO_DB_OPT(timestamptz_text, std::string)
HALVO_DB_OPT(timestamptz, std::chrono::system_clock::time_point)
#undef HALVO_DB_OPT

// ---- connections -------------------------------------------------------------------------------

std::unique_ptr<Connection> Connection::open(const std::string& url,
                                             std::chrono::steady_clock::time_point deadline,
                                             std::chrono::milliseconds statement_timeout) {
    // The URL first, so the session options given after it are the ones that hold.
    std::string options = "-c statement_timeout=" + std::to_string(statement_timeout.count());
    const char* keys[] = {"dbname", statement_timeout.count() > 0 ? "options" : nullptr, nullptr};
    const char* values[] = {url.c_str(), options.c_str(), nullptr};
    PGconn* c = PQconnectStartParams(keys, values, 1);
    if (!c) throw DbError("could not allocate a database connection");
    std::unique_ptr<Connection> conn(new Connection(c));
    if (PQstatus(c) == CONNECTION_BAD) throw DbError(conn_error(c, "invalid connection URL"));
    auto want = PGRES_POLLING_WRITING;
    for (;;) {
        if (want == PGRES_POLLING_OK) break;
        if (want == PGRES_POLLING_FAILED)
            throw DbError(conn_error(c, "could not connect to the database"));
        auto now = std::chrono::steady_clock::now();
        if (now >= deadline) throw PoolTimeout();
        auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - now);
        pollfd p{PQsocket(c), static_cast<short>(want == PGRES_POLLING_READING ? POLLIN : POLLOUT),
                 0};
        if (p.fd < 0) throw DbError(conn_error(c, "could not connect to the database"));
        int r = ::poll(&p, 1, static_cast<int>(std::min<long long>(left.count(), 1000)));
        if (r < 0 && errno != EINTR) throw DbError(std::string("poll: ") + std::strerror(errno));
        if (r <= 0) continue;
        want = PQconnectPoll(c);
    }
    PQsetNoticeProcessor(c, notice_to_log, nullptr);
    conn->cancel_ = PQgetCancel(c);
    return conn;
}

Connection::~Connection() {
    if (cancel_) PQfreeCancel(cancel_);
    if (conn_) PQfinish(conn_);
}

void Connection::cancel_running() {
    if (!cancel_) return;
    char err[256];
    if (!PQcancel(cancel_, err, sizeof err))
        log::get("halvo_lib::db")
            ->warn("cancelling a running statement failed: {}", text::trim(err));
}

Result Connection::query(std::string_view sql, const Params& params) {
    std::string q(sql);
    std::vector<Oid> types;
    std::vector<const char*> values;
    std::vector<int> lengths, formats;
    for (const auto& p : params) {
        types.push_back(p.type());
        values.push_back(p.value() ? p.value()->data() : nullptr);
        lengths.push_back(p.value() ? static_cast<int>(p.value()->size()) : 0);
        formats.push_back(p.binary() ? 1 : 0);
    }
    // A cancelled token cancels the statement on the server; the registration ends (and waits
    // for a cancel request under way) before the connection can serve anything else.
    CancellationToken::Registration cancel_on_token;
    if (token_) {
        if (token_->is_cancelled())
            throw DbError("the statement was cancelled before it started", "57014");
        cancel_on_token = token_->on_cancel([this] { cancel_running(); });
    }
    PGresult* res = PQexecParams(conn_, q.c_str(), static_cast<int>(params.size()), types.data(),
                                 values.data(), lengths.data(), formats.data(), 0);
    auto data = std::make_shared<ResultData>();
    data->res = res;
    if (!res) throw DbError(conn_error(conn_, "the database connection failed"));
    auto st = PQresultStatus(res);
    if (st != PGRES_COMMAND_OK && st != PGRES_TUPLES_OK && st != PGRES_EMPTY_QUERY)
        throw result_error(conn_, res);
    return Result(std::move(data));
}

DbError no_rows_error() {
    return DbError("no rows returned by a query that expected to return at least one row");
}

std::optional<Row> Connection::query_opt(std::string_view sql, const Params& params) {
    auto r = query(sql, params);
    if (r.size() > 1) throw DbError("the query returned more than one row");
    if (r.empty()) return std::nullopt;
    return r[0];
}

Row Connection::query_one(std::string_view sql, const Params& params) {
    auto r = query(sql, params);
    if (r.size() != 1)
        throw r.empty() ? no_rows_error() : DbError("the query returned more than one row");
    return r[0];
}

std::uint64_t Connection::execute(std::string_view sql, const Params& params) {
    return query(sql, params).affected();
}

void Connection::run_script(std::string_view sql) {
    std::string q(sql);
    if (!PQsendQuery(conn_, q.c_str()))
        throw DbError(conn_error(conn_, "the database connection failed"));
    std::optional<DbError> first;
    while (PGresult* res = PQgetResult(conn_)) {
        auto st = PQresultStatus(res);
        if (!first && st != PGRES_COMMAND_OK && st != PGRES_TUPLES_OK && st != PGRES_EMPTY_QUERY)
            first = result_error(conn_, res);
        PQclear(res);
    }
    if (first) throw *first;
}

Transaction Connection::begin(std::string_view start) {
    return Transaction(*this, start);
}

bool Connection::ping() {
    return ping(std::chrono::steady_clock::time_point::max());
}

bool Connection::ping(std::chrono::steady_clock::time_point deadline) {
    if (PQstatus(conn_) != CONNECTION_OK) return false;
    // Sent and awaited without blocking, so a frozen server costs the caller its deadline and
    // no more.
    if (PQsetnonblocking(conn_, 1) != 0) return false;
    struct Blocking {
        PGconn* c;
        ~Blocking() { PQsetnonblocking(c, 0); }
    } restore{conn_};
    if (!PQsendQuery(conn_, "")) return false;
    auto wait_for = [&](short events) {
        auto now = std::chrono::steady_clock::now();
        if (now >= deadline) return false;
        auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - now);
        pollfd p{PQsocket(conn_), events, 0};
        int r = ::poll(&p, 1, static_cast<int>(std::min<long long>(left.count(), 1000)));
        return r >= 0 || errno == EINTR;
    };
    for (;;) {
        int f = PQflush(conn_);
        if (f < 0) return false;
        if (f == 0) break;
        if (!wait_for(POLLOUT)) return false;
    }
    bool ok = false;
    for (;;) {
        while (PQisBusy(conn_)) {
            if (!wait_for(POLLIN)) return false;
            if (!PQconsumeInput(conn_)) return false;
        }
        PGresult* res = PQgetResult(conn_);
        if (!res) break;
        ok = PQresultStatus(res) == PGRES_EMPTY_QUERY;
        PQclear(res);
    }
    return ok && PQstatus(conn_) == CONNECTION_OK;
}

bool Connection::is_broken() const {
    return PQstatus(conn_) != CONNECTION_OK || PQtransactionStatus(conn_) == PQTRANS_UNKNOWN;
}

int Connection::backend_pid() const {
    return PQbackendPID(conn_);
}

// ---- transactions ------------------------------------------------------------------------------

Transaction::Transaction(Connection& c, std::string_view start) : c_(&c), open_(false) {
    // A second BEGIN would only draw a warning from the server, and the inner commit would then
    // commit the outer block's work too.
    if (PQtransactionStatus(c.raw()) != PQTRANS_IDLE)
        throw DbError("a transaction is already open on this connection; use its handle");
    c.execute(start);
    open_ = true;
}

Connection& Transaction::live() {
    if (!open_) throw DbError("the transaction is no longer open");
    return *c_;
}

Transaction::~Transaction() {
    if (!open_) return;
    try {
        rollback();
    } catch (const std::exception& e) {
        log::get("halvo_lib::db")->warn("rollback failed: {}", e.what());
    }
}

void Transaction::commit() {
    if (!open_) throw DbError("the transaction is no longer open");
    if (PQtransactionStatus(c_->raw()) == PQTRANS_INERROR) {
        rollback();
        throw DbError("the transaction was aborted by an earlier error; rolled back");
    }
    open_ = false;
    auto r = c_->query("COMMIT");
    // A transaction the server had already aborted answers COMMIT with ROLLBACK.
    if (PQcmdStatus(r.raw()) == std::string_view("ROLLBACK"))
        throw DbError("the transaction was rolled back by the server");
}

void Transaction::rollback() {
    if (!open_) return;
    open_ = false;
    if (PQtransactionStatus(c_->raw()) == PQTRANS_IDLE) return;
    // A cancelled token stops the work, not the clean-up after it.
    struct NoToken {
        Connection* c;
        const CancellationToken* saved;
        ~NoToken() { c->set_token(saved); }
    } keep{c_, c_->token()};
    c_->set_token(nullptr);
    c_->execute("ROLLBACK");
}

std::string quote_identifier(std::string_view name) {
    std::string out = "\"";
    for (char c : name) {
        if (c == '"') out += '"';
        out += c;
    }
    out += '"';
    return out;
}

}  // namespace halvo::db
