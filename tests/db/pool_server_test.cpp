// The pools and the query API against the real PostgreSQL server: typed values, transactions,
// waiting in line at the maximum, broken connections replaced, idle connections closed.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <thread>

#include "core/record.hpp"
#include "core/timestamp.hpp"
#include "db/array_param.hpp"
#include "db/pool.hpp"
#include "db_test_support.hpp"

using namespace halvo;
using namespace std::chrono_literals;

namespace rows {

struct Stored {
    std::string name;
    std::optional<Timestamp> at;
    std::vector<std::uint8_t> raw;
    std::int64_t n = 0;
};
HALVO_RECORD(Stored, HALVO_F("name", name), HALVO_F("at", at), HALVO_F("raw", raw), HALVO_F("n", n))

}  // namespace rows

namespace {

class PoolServer : public ::testing::Test {
  protected:
    void SetUp() override {
        server = std::make_unique<db::PgServer>(test::server_settings_in(dir.path()));
        server->setup();
        server->start();
        url = server->url("postgres");
    }
    test::TempDir dir{"halvo-db-pool"};
    std::unique_ptr<db::PgServer> server;
    std::string url;
};

}  // namespace

TEST_F(PoolServer, TypedValuesRoundTrip) {
    auto pool = db::open_interactive_pool(url);
    auto id = Uuid::v4();
    auto t =
        std::chrono::system_clock::time_point(std::chrono::microseconds(1'700'000'000'123'456LL));
    auto r = pool.query_one(
        "SELECT $1::text AS s, $2::int8 AS n, $3::bool AS b, $4::uuid AS u, $5::jsonb AS j, "
        "$6::timestamptz AS t, "
        "$7::int8 AS missing, $8::float8 AS f, $9::bytea AS raw",
        {std::string("héllo"), std::int64_t{-42}, true, id, db::Json{"{\"a\": [1, 2]}"}, t,
         std::optional<std::int64_t>{}, 2.5, db::Bytes{std::string("\0\x01\xff", 3)}});
    EXPECT_EQ(r.text("s"), "héllo");
    EXPECT_EQ(r.int64("n"), -42);
    EXPECT_TRUE(r.boolean("b"));
    EXPECT_EQ(r.uuid("u"), id);
    EXPECT_EQ(r.json("j"), "{\"a\": [1, 2]}");
    EXPECT_EQ(r.timestamptz("t"), t);
    EXPECT_EQ(r.opt_int64("missing"), std::nullopt);
    EXPECT_TRUE(r.is_null("missing"));
    EXPECT_THROW(r.int64("missing"), db::DbError);
    EXPECT_THROW(r.text("no_such_column"), db::DbError);
    EXPECT_EQ(r.get<double>("f"), 2.5);
    EXPECT_EQ(r.get<std::optional<std::string>>("s"), "héllo");
    EXPECT_EQ(r.bytes("raw"), std::string("\0\x01\xff", 3));
    // A value is never spliced into the statement.
    auto evil = std::string("x'); DROP TABLE t; --");
    EXPECT_EQ(pool.query_one("SELECT $1 AS v", {evil}).text("v"), evil);
}

TEST_F(PoolServer, ArrayParametersKeepEveryElementWhole) {
    auto pool = db::open_interactive_pool(url);
    // Separators, quotes, backslashes, braces and the word NULL stay one element each; only an
    // absent element is NULL.
    std::vector<std::optional<std::string>> items{
        "a,b", "q\"uote", "back\\slash", "NULL", std::nullopt, "{x}", "", " sp "};
    auto rows = pool.query(
        "SELECT v, v IS NULL AS absent FROM unnest($1::text[]) WITH ORDINALITY u(v, i) ORDER BY i",
        {db::array_literal(items)});
    ASSERT_EQ(rows.size(), items.size());
    for (std::size_t i = 0; i < items.size(); ++i) {
        EXPECT_EQ(rows[i].boolean("absent"), !items[i]) << i;
        if (items[i]) {
            EXPECT_EQ(rows[i].text("v"), *items[i]) << i;
        }
    }
    std::vector<std::string> plain{"a,b", "NULL", "q\"\\"};
    auto n = pool.query_one("SELECT cardinality($1::text[]) AS n, ($1::text[])[2] IS NULL AS null2",
                            {db::array_literal(plain)});
    EXPECT_EQ(n.int64("n"), 3);
    EXPECT_FALSE(n.boolean("null2"));
}

TEST_F(PoolServer, TransactionsCommitOrRollBack) {
    auto pool = db::open_background_pool(url);
    pool.execute("CREATE TABLE t (id int8 PRIMARY KEY, name text NOT NULL)");
    pool.transaction([](db::Transaction& c) {
        c.execute("INSERT INTO t VALUES ($1, $2)", {std::int64_t{1}, "a"});
    });
    EXPECT_THROW(pool.transaction([](db::Transaction& c) {
        c.execute("INSERT INTO t VALUES ($1, $2)", {std::int64_t{2}, "b"});
        throw std::runtime_error("boom");
    }),
                 std::runtime_error);
    {
        auto c = pool.acquire();
        auto tx = c->begin();
        tx.execute("INSERT INTO t VALUES ($1, $2)", {std::int64_t{3}, "c"});
    }  // rolled back
    try {
        pool.execute("INSERT INTO t VALUES ($1, $2)", {std::int64_t{1}, "dup"});
        FAIL();
    } catch (const db::DbError& e) {
        EXPECT_TRUE(e.is_unique_violation()) << e.what();
    }
    auto rows = pool.query("SELECT id, name FROM t ORDER BY id");
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].text("name"), "a");
    EXPECT_EQ(pool.execute("UPDATE t SET name = $1", {"z"}), 1u);
}

TEST_F(PoolServer, WaitersQueueAtTheMaximumAndTimeOut) {
    auto s = db::interactive_pool_settings();
    s.max_connections = 2;
    s.min_connections = 0;
    s.acquire_timeout = 400ms;
    auto pool = db::Pool::open(url, s);
    auto a = pool.acquire();
    auto b = pool.acquire();
    EXPECT_THROW(pool.acquire(), db::PoolTimeout);
    // First come, first served: the earlier waiter gets the first returned connection.
    s.acquire_timeout = 5s;
    auto pool2 = db::Pool::open(url, s);
    auto c = pool2.acquire();
    auto d = pool2.acquire();
    std::vector<int> order;
    std::mutex mu;
    std::thread first([&] {
        auto x = pool2.acquire();
        std::lock_guard lk(mu);
        order.push_back(1);
    });
    while (pool2.stats().waiting < 1) std::this_thread::sleep_for(1ms);
    std::thread second([&] {
        auto x = pool2.acquire();
        std::lock_guard lk(mu);
        order.push_back(2);
    });
    while (pool2.stats().waiting < 2) std::this_thread::sleep_for(1ms);
    { auto gone = std::move(c); }
    first.join();
    second.join();
    EXPECT_EQ(order, (std::vector<int>{1, 2}));
    EXPECT_LE(pool2.stats().open, 2u);
}

TEST_F(PoolServer, DroppedConnectionIsReplacedAndIdleOnesClose) {
    auto s = db::background_pool_settings();
    s.idle_timeout = 200ms;
    auto pool = db::Pool::open(url, s);
    int pid = pool.acquire()->backend_pid();
    // The server ends that backend; the next caller must not see it.
    db::Connection::open(url, std::chrono::steady_clock::now() + 5s)
        ->query("SELECT pg_terminate_backend($1::int4)", {std::int32_t{pid}});
    std::this_thread::sleep_for(50ms);
    auto c = pool.acquire();
    EXPECT_NE(c->backend_pid(), pid);
    EXPECT_EQ(c->query_one("SELECT 1 AS one").int64("one"), 1);
    { auto gone = std::move(c); }
    for (int i = 0; i < 200 && pool.stats().open > 0; ++i) std::this_thread::sleep_for(10ms);
    EXPECT_EQ(pool.stats().open, 0u);  // minimum 0: idle connections close
    // The interactive minimum stays open.
    auto si = db::interactive_pool_settings();
    si.idle_timeout = 100ms;
    auto inter = db::Pool::open(url, si);
    std::this_thread::sleep_for(400ms);
    EXPECT_EQ(inter.stats().open, 2u);
}

TEST_F(PoolServer, NoNestedBeginAndTheTransactionIsTheOnlyHandle) {
    auto pool = db::open_background_pool(url);
    pool.execute("CREATE TABLE t (id int8 PRIMARY KEY)");
    {
        auto c = pool.acquire();
        auto tx = c->begin();
        tx.execute("INSERT INTO t VALUES (1)");
        // A second BEGIN would be a no-op on the server and its commit would commit row 1.
        EXPECT_THROW(c->begin(), db::DbError);
    }  // rolled back
    EXPECT_THROW(pool.transaction([&](db::Transaction& tx) {
        tx.execute("INSERT INTO t VALUES (2)");
        tx.commit();
        tx.execute("INSERT INTO t VALUES (3)");  // the transaction is over: refused
    }),
                 db::DbError);
    EXPECT_EQ(pool.query_one("SELECT count(*) AS n FROM t").int64("n"), 1);
    EXPECT_EQ(pool.query_one("SELECT id FROM t").int64("id"), 2);
}

TEST_F(PoolServer, StatementsRunUnderThePoolsTimeLimitAndStopOnCancellation) {
    EXPECT_EQ(db::interactive_pool_settings().statement_timeout, 60s);
    EXPECT_EQ(db::background_pool_settings().statement_timeout, 30min);
    auto s = db::background_pool_settings();
    s.statement_timeout = 200ms;
    auto pool = db::Pool::open(url, s);
    try {
        pool.execute("SELECT pg_sleep(30)");
        FAIL() << "the statement outlived its limit";
    } catch (const db::DbError& e) {
        EXPECT_TRUE(e.is_cancelled()) << e.what();
    }
    // The connection is fine afterwards.
    EXPECT_EQ(pool.query_one("SELECT 1 AS one").int64("one"), 1);

    auto unlimited = db::Pool::open(url, db::background_pool_settings());
    CancellationToken token;
    auto cancellable = unlimited.with_token(token);
    std::thread canceller([&] {
        // Cancel only once the statement is running on the server.
        for (int i = 0; i < 3000; ++i) {
            auto n = unlimited.query_one(
                "SELECT count(*) AS n FROM pg_stat_activity WHERE query = 'SELECT pg_sleep(30)' "
                "AND state = 'active'");
            if (n.int64("n") > 0) break;
            std::this_thread::sleep_for(10ms);
        }
        token.cancel();
    });
    try {
        cancellable.transaction([](db::Transaction& tx) { tx.execute("SELECT pg_sleep(30)"); });
        FAIL() << "the statement was not cancelled";
    } catch (const db::DbError& e) {
        EXPECT_TRUE(e.is_cancelled()) << e.what();
    }
    canceller.join();
    // Once cancelled, the token refuses new statements at once; the pool without it goes on.
    EXPECT_THROW(cancellable.execute("SELECT 1"), db::DbError);
    EXPECT_EQ(unlimited.query_one("SELECT 2 AS two").int64("two"), 2);
}

TEST_F(PoolServer, RowsReadAsRecordsWithTheSameParsersAsTheGetters) {
    auto pool = db::open_interactive_pool(url);
    auto t =
        std::chrono::system_clock::time_point(std::chrono::microseconds(1'700'000'000'123'456LL));
    auto result = pool.query(
        "SELECT 'a' AS name, $1::timestamptz AS at, '\\x00ff10'::bytea AS raw, 7::int8 AS n "
        "UNION ALL SELECT 'b', NULL, ''::bytea, 8",
        {t});
    auto records = result.records<rows::Stored>();
    ASSERT_EQ(records.size(), 2u);
    EXPECT_EQ(records[0].name, "a");
    ASSERT_TRUE(records[0].at);
    EXPECT_EQ(format_rfc3339(*records[0].at), "2023-11-14T22:13:20.123456Z");
    EXPECT_EQ(records[0].raw, (std::vector<std::uint8_t>{0, 255, 16}));
    EXPECT_EQ(records[1].at, std::nullopt);
    EXPECT_TRUE(records[1].raw.empty());
    EXPECT_EQ(records[1].n, 8);
    // The hand-written getters agree with the record reader.
    EXPECT_EQ(result[0].timestamptz("at"), t);
    EXPECT_EQ(result[0].bytes("raw"), std::string("\x00\xff\x10", 3));
    // Server texts in other zones are converted to UTC.
    auto r = pool.query_one("SELECT '2026-01-02 03:04:05.5-03:30'::text AS s");
    EXPECT_EQ(
        format_rfc3339(std::chrono::time_point_cast<std::chrono::nanoseconds>(r.timestamptz("s"))),
        "2026-01-02T06:34:05.500Z");
}

// A port chosen free can be taken by someone else before the server binds it (parallel starts):
// the start chooses another port instead of failing.
TEST(PgServerStart, APortTakenBeforeTheServerBindsItIsChosenAgain) {
    int taken = ::socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_GE(taken, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t n = sizeof a;
    ASSERT_EQ(::bind(taken, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    ASSERT_EQ(::listen(taken, 1), 0);
    ASSERT_EQ(::getsockname(taken, reinterpret_cast<sockaddr*>(&a), &n), 0);
    const std::uint16_t taken_port = ntohs(a.sin_port);

    test::TempDir dir{"halvo-db-port"};
    auto settings = test::server_settings_in(dir.path());
    int asked = 0;
    settings.choose_port = [&] { return ++asked == 1 ? taken_port : db::choose_free_port(); };
    db::PgServer server(settings);
    server.setup();
    server.start();
    EXPECT_EQ(asked, 2);
    auto pool = db::open_interactive_pool(server.url("postgres"));
    EXPECT_EQ(pool.query_one("SELECT 1 AS one").int64("one"), 1);
    EXPECT_EQ(server.url("postgres").find(":" + std::to_string(taken_port) + "/"),
              std::string::npos);
    ::close(taken);
}
