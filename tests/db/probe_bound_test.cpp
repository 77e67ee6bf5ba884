// The supervisor's probe against a peer that finishes the start-up exchange and then never
// answers (a frozen server): the probe gives up at its limit on its own thread and closes the
// connection, leaving no blocked thread behind.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "core/runtime.hpp"
#include "db/supervisor.hpp"

using namespace halvo;
using namespace std::chrono_literals;

namespace {

// Accepts one connection, reads the start-up message, says "authenticated, ready" and then reads
// and ignores everything until the client hangs up.
class FrozenServer {
  public:
    FrozenServer() {
        fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a);
        ::listen(fd_, 4);
        socklen_t n = sizeof a;
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &n);
        port_ = ntohs(a.sin_port);
        thread_ = std::thread([this] { serve(); });
    }
    ~FrozenServer() {
        ::shutdown(fd_, SHUT_RDWR);
        ::close(fd_);
        if (thread_.joinable()) thread_.join();
    }
    std::string url() const {
        return "postgresql://halvo@127.0.0.1:" + std::to_string(port_) +
               "/postgres?sslmode=disable&gssencmode=disable";
    }
    // Whether the client closed the connection (reached only once it did, or after the bound).
    bool client_hung_up() {
        for (int i = 0; i < 3000 && !hung_up_; ++i) std::this_thread::sleep_for(10ms);
        return hung_up_;
    }
    bool greeted() const { return greeted_; }

  private:
    static bool read_n(int c, char* buf, std::size_t n) {
        std::size_t got = 0;
        while (got < n) {
            auto r = ::read(c, buf + got, n - got);
            if (r <= 0) return false;
            got += static_cast<std::size_t>(r);
        }
        return true;
    }
    void serve() {
        int c = ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
        if (c < 0) return;
        char len[4];
        if (read_n(c, len, 4)) {
            std::uint32_t n = ntohl(*reinterpret_cast<std::uint32_t*>(len));
            std::string body(n - 4, '\0');
            if (read_n(c, body.data(), body.size())) {
                // AuthenticationOk, then ReadyForQuery (idle).
                const char reply[] = {'R', 0, 0, 0, 8, 0, 0, 0, 0, 'Z', 0, 0, 0, 5, 'I'};
                if (::write(c, reply, sizeof reply) == static_cast<ssize_t>(sizeof reply))
                    greeted_ = true;
            }
        }
        char sink[512];
        while (::read(c, sink, sizeof sink) > 0) {
        }
        hung_up_ = true;
        ::close(c);
    }
    int fd_ = -1;
    int port_ = 0;
    std::thread thread_;
    std::atomic<bool> greeted_{false};
    std::atomic<bool> hung_up_{false};
};

}  // namespace

TEST(ProbeBound, AFrozenServerCostsTheProbeItsLimitAndNoThread) {
    FrozenServer server;
    auto before = rt::pool_stats();
    EXPECT_FALSE(db::probe_local_index(server.url(), 300ms));
    EXPECT_TRUE(server.greeted());
    // The probe closed its connection itself: nothing is left waiting on the frozen peer.
    EXPECT_TRUE(server.client_hung_up());
    auto after = rt::pool_stats();
    EXPECT_EQ(after.threads - after.idle, before.threads - before.idle);
}
