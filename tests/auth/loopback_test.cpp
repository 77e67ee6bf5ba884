// The loopback listener and the wait for the browser, over real HTTP on an OS-chosen port.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <future>

#include "auth/authorize.hpp"
#include "auth/loopback.hpp"
#include "auth/settings.hpp"
#include "auth_fixture.hpp"

using namespace halvo;
using namespace halvo::auth;

namespace {

struct Waiting {
    int port;
    std::future<std::string> result;
};

Waiting start_wait(const std::string& state) {
    auto listener = LoopbackListener::bind(0);
    int port = listener->port();
    auto fut = std::async(std::launch::async, [l = std::move(listener), state]() mutable {
        return await_loopback_callback(std::move(l), state);
    });
    return {port, std::move(fut)};
}

std::string failure_of(std::future<std::string>& f) {
    try {
        f.get();
    } catch (const std::exception& e) {
        return e.what();
    }
    return "<no failure>";
}

bool says_signed_in(const std::string& page) {
    return page.find(kSignedInTitle) != std::string::npos;
}
bool says_not_finished(const std::string& page) {
    return page.find(kNotFinishedTitle) != std::string::npos;
}

}  // namespace

TEST(Loopback, CodeWithTheExpectedStateEndsTheWaitAndFreesThePort) {
    auto w = start_wait("S");
    auto [status, page] = test::http_get(w.port, "/favicon.ico");
    EXPECT_EQ(status, 200);
    EXPECT_TRUE(says_not_finished(page));  // nothing has been checked yet
    auto [status2, page2] = test::http_get(w.port, "/callback?code=A%2BB&error=x&state=S");
    EXPECT_EQ(status2, 200);
    EXPECT_TRUE(says_signed_in(page2));
    EXPECT_EQ(w.result.get(), "A+B");
    // The listener is gone: the port can be bound again.
    EXPECT_NO_THROW(LoopbackListener::bind(w.port));
}

TEST(Loopback, BadCallbacksFailWithTheirTextsAndNeverSaySignedIn) {
    struct Case {
        std::string target;
        std::string failure;
    };
    std::vector<Case> cases = {
        {"/callback?code=A&state=T", kInvalidStateText},
        {"/callback?code=A", kInvalidStateText},
        {"/callback?code=A&state=SS", kInvalidStateText},
        {"/callback?error=access_denied", "Google returned an error: access_denied"},
        {"/callback?error=e1&error=e2&state=S", "Google returned an error: e1"},
    };
    for (const auto& c : cases) {
        auto w = start_wait("S");
        auto [status, page] = test::http_get(w.port, c.target);
        EXPECT_EQ(status, 200) << c.target;
        EXPECT_TRUE(says_not_finished(page)) << c.target;
        EXPECT_FALSE(says_signed_in(page)) << c.target;
        EXPECT_EQ(failure_of(w.result), c.failure) << c.target;
    }
}

TEST(Loopback, NoCallbackWithinTheWaitTimesOutAndFreesThePort) {
    sign_in_config().browser_wait = std::chrono::milliseconds(300);
    auto w = start_wait("S");
    test::http_get(w.port, "/");  // does not end the wait nor extend it
    EXPECT_EQ(failure_of(w.result), kBrowserTimeoutText);
    EXPECT_NO_THROW(LoopbackListener::bind(w.port));
}

TEST(Loopback, AClosedListenerEndsTheWait) {
    auto listener = LoopbackListener::bind(0);
    listener->close();
    try {
        await_loopback_callback(std::move(listener), "S");
        FAIL() << "expected a failure";
    } catch (const std::exception& e) {
        EXPECT_STREQ(e.what(), kLoopbackClosedText);
    }
}

TEST(Loopback, APortInUseIsRefusedWithTheSystemReason) {
    auto first = LoopbackListener::bind(0);
    try {
        LoopbackListener::bind(first->port());
        FAIL() << "expected a bind failure";
    } catch (const std::exception& e) {
        EXPECT_STREQ(e.what(), "Address already in use");
    }
}

// Browsers open speculative connections that send nothing; the callback must be served beside
// them, not after their read time-out. Proven by order: when the callback arrives, the idle
// connections are still open (the server has not yet given up on them).
TEST(Loopback, IdlePreConnectionsDoNotHoldBackTheCallback) {
    auto listener = LoopbackListener::bind(0);
    int port = listener->port();
    std::vector<int> idle;
    for (int i = 0; i < 4; ++i) {
        int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_port = htons(static_cast<std::uint16_t>(port));
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ASSERT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
        idle.push_back(fd);
    }
    auto browser = std::async(std::launch::async,
                              [port] { return test::http_get(port, "/callback?code=c&state=s"); });
    auto req = listener->next(std::chrono::seconds(60));
    ASSERT_TRUE(req);
    EXPECT_EQ(req->target(), "/callback?code=c&state=s");
    for (int fd : idle) {
        char c;
        errno = 0;
        EXPECT_EQ(::recv(fd, &c, 1, MSG_DONTWAIT), -1);
        EXPECT_TRUE(errno == EAGAIN || errno == EWOULDBLOCK) << std::strerror(errno);
    }
    req->respond(200, "text/plain", "ok");
    EXPECT_EQ(browser.get().first, 200);
    for (int fd : idle) ::close(fd);
    listener->close();
}
