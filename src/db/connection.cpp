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

int hex_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Days since 1970-01-01 of a proleptic Gregorian date.
std::int64_t days_from_civil(std::int64_t y, unsigned m, unsigned d) {
    y -= m <= 2;
    const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
    const unsigned yoe = static_cast<unsigned>(y - era * 400);
    const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

std::optional<std::chrono::system_clock::time_point> parse_timestamptz(std::string_view s) {
    // "YYYY-MM-DD HH:MM:SS[.ffffff](+|-)HH[:MM[:SS]]", also with "T" between date and time.
    auto num = [&](std::size_t pos, std::size_t len) -> std::optional<int> {
        if (pos + len > s.size()) return std::nullopt;
        int v = 0;
        for (std::size_t i = pos; i < pos + len; ++i) {
            if (s[i] < '0' || s[i] > '9') return std::nullopt;
            v = v * 10 + (s[i] - '0');
        }
        return v;
    };
    std::size_t ylen = 0;
    while (ylen < s.size() && s[ylen] >= '0' && s[ylen] <= '9') ++ylen;
    if (ylen < 4) return std::nullopt;
    auto y = num(0, ylen);
    std::size_t p = ylen;
    if (!y || p + 15 > s.size() || s[p] != '-' || s[p + 3] != '-' ||
        (s[p + 6] != ' ' && s[p + 6] != 'T') || s[p + 9] != ':' || s[p + 12] != ':')
        return std::nullopt;
    auto mo = num(p + 1, 2), d = num(p + 4, 2), h = num(p + 7, 2), mi = num(p + 10, 2),
         se = num(p + 13, 2);
    if (!mo || !d || !h || !mi || !se) return std::nullopt;
    p += 15;
    std::int64_t micros = 0;
    if (p < s.size() && s[p] == '.') {
        ++p;
        int digits = 0;
        while (p < s.size() && s[p] >= '0' && s[p] <= '9') {
            if (digits < 6) {
                micros = micros * 10 + (s[p] - '0');
                ++digits;
            }
            ++p;
        }
        if (digits == 0) return std::nullopt;
        while (digits++ < 6) micros *= 10;
    }
    std::int64_t offset = 0;
    if (p < s.size()) {
        int sign = s[p] == '+' ? 1 : s[p] == '-' ? -1 : 0;
        if (!sign) return std::nullopt;
        auto oh = num(p + 1, 2);
        if (!oh) return std::nullopt;
        offset = *oh * 3600;
        p += 3;
        if (p < s.size() && s[p] == ':') {
            auto om = num(p + 1, 2);
            if (!om) return std::nullopt;
            offset += *om * 60;
            p += 3;
            if (p < s.size() && s[p] == ':') {
                auto os = num(p + 1, 2);
                if (!os) return std::nullopt;
                offset += *os;
                p += 3;
            }
        }
        offset *= sign;
    }
    if (p != s.size()) return std::nullopt;
    std::int64_t secs =
        days_from_civil(*y, static_cast<unsigned>(*mo), static_cast<unsigned>(*d)) * 86400 +
        *h * 3600 + *mi * 60 + *se - offset;
    return std::chrono::system_clock::time_point(
        std::chrono::microseconds(secs * 1'000'000 + micros));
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

int Row::col(std::string_view column) const {
    int n = PQnfields(data_->res);
    for (int i = 0; i < n; ++i)
        if (column == PQfname(data_->res, i)) return i;
    throw DbError("no column \"" + std::string(column) + "\" in the result");
}

bool Row::has_column(std::string_view column) const {
    int n = PQnfields(data_->res);
    for (int i = 0; i < n; ++i)
        if (column == PQfname(data_->res, i)) return true;
    return false;
}

bool Row::is_null(std::string_view column) const {
    return PQgetisnull(data_->res, index_, col(column)) != 0;
}

std::optional<std::string_view> Row::raw(std::string_view column) const {
    int c = col(column);
    if (PQgetisnull(data_->res, index_, c)) return std::nullopt;
    return std::string_view(PQgetvalue(data_->res, index_, c),
                            static_cast<std::size_t>(PQgetlength(data_->res, index_, c)));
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

std::string Row::bytes(std::string_view column) const {
    auto s = need(column);
    if (s.size() < 2 || s[0] != '\\' || s[1] != 'x' || s.size() % 2 != 0)
        throw DbError("column \"" + std::string(column) + "\" holds no bytea in hex form");
    std::string out;
    out.reserve((s.size() - 2) / 2);
    for (std::size_t i = 2; i < s.size(); i += 2) {
        int hi = hex_value(s[i]), lo = hex_value(s[i + 1]);
        if (hi < 0 || lo < 0)
            throw DbError("column \"" + std::string(column) + "\" holds no bytea in hex form");
        out.push_back(static_cast<char>(hi * 16 + lo));
    }
    return out;
}

std::string Row::timestamptz_text(std::string_view column) const {
    return text(column);
}

std::chrono::system_clock::time_point Row::timestamptz(std::string_view column) const {
    auto s = need(column);
    auto t = parse_timestamptz(s);
    if (!t)
        throw DbError("column \"" + std::string(column) +
                      "\" holds no ISO timestamp: " + std::string(s));
    return *t;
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
                                             std::chrono::steady_clock::time_point deadline) {
    PGconn* c = PQconnectStart(url.c_str());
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
    return conn;
}

Connection::~Connection() {
    if (conn_) PQfinish(conn_);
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
    if (PQstatus(conn_) != CONNECTION_OK) return false;
    PGresult* res = PQexec(conn_, "");
    bool ok = res && PQresultStatus(res) == PGRES_EMPTY_QUERY;
    if (res) PQclear(res);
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
    c.execute(start);
    open_ = true;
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
