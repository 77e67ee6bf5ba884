// Pool and query-API behaviour that needs no server: URL checks, time-outs against a silent peer,
// parameter encodings and identifier quoting.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>

#include "db/pool.hpp"

using namespace halvo;
using namespace std::chrono_literals;

namespace {

// A loopback listener that accepts TCP connections but never says a word.
struct SilentPeer {
    int fd = -1;
    int port = 0;
    SilentPeer() {
        fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
        ::listen(fd, 16);
        socklen_t n = sizeof a;
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &n);
        port = ntohs(a.sin_port);
    }
    ~SilentPeer() { ::close(fd); }
};

}  // namespace

TEST(DbPool, MalformedUrlFailsAtOnce) {
    auto t0 = std::chrono::steady_clock::now();
    try {
        db::open_background_pool("postgres://user@host:notaport:1/db?bogus=");
        FAIL() << "expected an error";
    } catch (const db::DbError& e) {
        EXPECT_NE(std::string(e.what()).find("invalid"), std::string::npos) << e.what();
    }
    EXPECT_LT(std::chrono::steady_clock::now() - t0, 1s);
}

TEST(DbPool, SilentServerFailsAfterTheAcquireLimit) {
    SilentPeer peer;
    auto s = db::interactive_pool_settings();
    s.acquire_timeout = 300ms;
    auto url = "postgres://u:p@127.0.0.1:" + std::to_string(peer.port) + "/x?sslmode=disable";
    auto t0 = std::chrono::steady_clock::now();
    EXPECT_THROW(db::Pool::open(url, s), db::PoolTimeout);
    // It waited for the limit rather than failing at once (with slack for clock granularity).
    EXPECT_GE(std::chrono::steady_clock::now() - t0, 250ms);
}

TEST(DbPool, ParamEncodings) {
    struct Case {
        db::Param p;
        std::optional<std::string> text;
        unsigned type;
    };
    auto t =
        std::chrono::system_clock::time_point(std::chrono::microseconds(1'700'000'000'123'456LL));
    std::optional<std::int64_t> none;
    Case cases[] = {
        {db::Param("x"), "x", 0},
        {db::Param(true), "t", 16},
        {db::Param(std::int64_t{-5}), "-5", 20},
        {db::Param(std::int32_t{7}), "7", 23},
        {db::Param(1.5), "1.5", 701},
        {db::Param(none), std::nullopt, 20 * 0},
        {db::Param(db::null), std::nullopt, 0},
        {db::Param(t), "2023-11-14 22:13:20.123456+00", 1184},
        {db::Param(*Uuid::parse("6ba7b810-9dad-11d1-80b4-00c04fd430c8")),
         "6ba7b810-9dad-11d1-80b4-00c04fd430c8", 2950},
        {db::Param(db::Json{"{\"a\":1}"}), "{\"a\":1}", 0},
    };
    for (auto& c : cases) {
        EXPECT_EQ(c.p.value(), c.text);
        EXPECT_EQ(c.p.type(), c.type) << c.text.value_or("NULL");
    }
}

TEST(DbPool, QuoteIdentifier) {
    EXPECT_EQ(db::quote_identifier("files"), "\"files\"");
    EXPECT_EQ(db::quote_identifier("a\"b"), "\"a\"\"b\"");
}
