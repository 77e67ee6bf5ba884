// The hand-over message: payload form, decoding of bad input, the listener's limits and the
// secondary's road when no primary listens (parking).
#include "instance/handover.hpp"

#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <cstring>

#include "instance/deep_link.hpp"
#include "instance/second_launch.hpp"
#include "support/test_support.hpp"

using namespace halvo;
using instance::Launch;
namespace fs = std::filesystem;

TEST(HandoverPayload, RoundTripsAndDecodesBadInput) {
    Launch l{"/home/u", {"/usr/bin/halvo", "halvo://doc/1"}};
    auto payload = instance::build_launch_payload(l);
    EXPECT_EQ(payload, std::string("/home/u\0/usr/bin/halvo\0halvo://doc/1", 36));
    auto back = instance::parse_launch_message(instance::kLaunchMessage, payload);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->cwd, l.cwd);
    EXPECT_EQ(back->args, l.args);

    // Not UTF-8: invalid sequences replaced.
    auto bad =
        instance::parse_launch_message(instance::kLaunchMessage, std::string("\xff\0p\0x\xfe", 6));
    ASSERT_TRUE(bad);
    EXPECT_EQ(bad->cwd, "\uFFFD");
    EXPECT_EQ(bad->args, (std::vector<std::string>{"p", "x\uFFFD"}));

    // The older form: text up to the first NUL, split at "|".
    auto legacy = instance::parse_launch_message(instance::kLegacyLaunchMessage,
                                                 std::string("/w|p|a\0junk", 11));
    ASSERT_TRUE(legacy);
    EXPECT_EQ(legacy->cwd, "/w");
    EXPECT_EQ(legacy->args, (std::vector<std::string>{"p", "a"}));

    EXPECT_FALSE(instance::parse_launch_message(7, payload));
    auto empty = instance::parse_launch_message(instance::kLaunchMessage, "");
    ASSERT_TRUE(empty);
    EXPECT_TRUE(empty->args.empty());
}

TEST(HandoverListener, TakesLaunchesAndRefusesOversizedOnes) {
    test::TempDir tmp;
    std::vector<Launch> got;
    std::mutex mu;
    auto l = instance::HandoverListener::start(tmp / "s.sock", [&](const Launch& launch) {
        std::lock_guard lk(mu);
        got.push_back(launch);
        return true;
    });
    EXPECT_EQ(fs::status(tmp / "s.sock").permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write);
    auto payload = instance::build_launch_payload({"/", {"p", "halvo://x"}});
    EXPECT_EQ(instance::send_launch(tmp / "s.sock", instance::kLaunchMessage, payload),
              instance::SendResult::taken);
    std::string huge(instance::kMaxLaunchPayload + 1, 'a');
    EXPECT_EQ(instance::send_launch(tmp / "s.sock", instance::kLaunchMessage, huge,
                                    std::chrono::milliseconds(2000)),
              instance::SendResult::not_taken);
    // Unknown message codes are ignored.
    EXPECT_EQ(instance::send_launch(tmp / "s.sock", 99, payload, std::chrono::milliseconds(500)),
              instance::SendResult::not_taken);
    l->stop();
    EXPECT_EQ(instance::send_launch(tmp / "s.sock", instance::kLaunchMessage, payload),
              instance::SendResult::no_primary);
    std::lock_guard lk(mu);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].args, (std::vector<std::string>{"p", "halvo://x"}));
}

TEST(HandoverListener, WorksInAFolderWithALongPath) {
    test::TempDir tmp;
    auto dir = tmp.path();
    while (dir.string().size() < 150) dir /= "a-rather-long-folder-name";
    fs::create_directories(dir);
    std::atomic<int> n{0};
    auto l = instance::HandoverListener::start(dir / "single-instance.sock", [&](const Launch&) {
        ++n;
        return true;
    });
    EXPECT_EQ(instance::send_launch(dir / "single-instance.sock", instance::kLaunchMessage, "x"),
              instance::SendResult::taken);
    EXPECT_EQ(n.load(), 1);
}

TEST(ForwardLaunch, WithoutAPrimaryParksTheLaunch) {
    test::TempDir tmp;
    instance::ForwardOptions fast{.attempts = 2, .interval = std::chrono::milliseconds(10)};
    Launch launch{"/", {"/usr/bin/halvo", "halvo://doc/9"}};
    testing::internal::CaptureStderr();
    EXPECT_EQ(instance::forward_launch(tmp.path(), launch, fast), instance::ForwardOutcome::parked);
    auto err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(err,
              "halvo: the primary showed no window in 10s; parked this launch's deep link at " +
                  (tmp / "pending-deeplink").string() + "\n");
    auto content = test::read_text(tmp / "pending-deeplink");
    auto nl = content.find('\n');
    EXPECT_EQ(content.substr(nl), "\n/usr/bin/halvo\nhalvo://doc/9");
    auto stamp = std::stoull(content.substr(0, nl));
    EXPECT_LE(*instance::unix_now_seconds() - stamp, 5u);

    // Nothing besides the program path: nothing written.
    test::TempDir tmp2;
    EXPECT_EQ(instance::forward_launch(tmp2.path(), {"/", {"/usr/bin/halvo"}}, fast),
              instance::ForwardOutcome::nothing_to_park);
    EXPECT_FALSE(fs::exists(tmp2 / "pending-deeplink"));

    // The parked file cannot be written.
    testing::internal::CaptureStderr();
    EXPECT_EQ(instance::forward_launch(tmp / "missing", launch, fast),
              instance::ForwardOutcome::park_failed);
    err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(err.rfind("halvo: could not park the deep link (", 0), 0u);
    EXPECT_NE(err.find("); it is lost\n"), std::string::npos);
}

namespace {

// A connected client of the socket at `path` (or -1).
int connect_to(const fs::path& path) {
    int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un a{};
    a.sun_family = AF_UNIX;
    std::strncpy(a.sun_path, path.c_str(), sizeof a.sun_path - 1);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

}  // namespace

// A client that sends part of a message and then nothing holds neither the socket nor the launches
// behind it.
TEST(HandoverListener, AStalledClientDoesNotHoldOffARealLaunch) {
    test::TempDir tmp;
    std::atomic<int> taken{0};
    auto l = instance::HandoverListener::start(tmp / "s.sock", [&](const Launch&) {
        ++taken;
        return true;
    });
    int stalled = connect_to(tmp / "s.sock");
    ASSERT_GE(stalled, 0);
    ASSERT_EQ(::send(stalled, "\x07\x06", 2, MSG_NOSIGNAL), 2);
    auto payload = instance::build_launch_payload({"/", {"p", "halvo://x"}});
    EXPECT_EQ(instance::send_launch(tmp / "s.sock", instance::kLaunchMessage, payload,
                                    std::chrono::milliseconds(5000)),
              instance::SendResult::taken);
    EXPECT_EQ(taken.load(), 1);
    l->stop();  // cuts the stalled client off rather than waiting for it
    ::close(stalled);
}

// A primary that never reads the launch (its socket accepts nothing): the deep link is parked for
// it, not dropped.
TEST(ForwardLaunch, ALaunchThePrimaryNeverReceivedIsParked) {
    test::TempDir tmp;
    int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un a{};
    a.sun_family = AF_UNIX;
    auto sock = instance::handover_socket_path(tmp.path());
    std::strncpy(a.sun_path, sock.c_str(), sizeof a.sun_path - 1);
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    ASSERT_EQ(::listen(fd, 4), 0);
    instance::ForwardOptions fast{.attempts = 1,
                                  .interval = std::chrono::milliseconds(10),
                                  .send_timeout = std::chrono::milliseconds(200)};
    testing::internal::CaptureStderr();
    EXPECT_EQ(
        instance::forward_launch(tmp.path(), {"/", {"/usr/bin/halvo", "halvo://doc/5"}}, fast),
        instance::ForwardOutcome::parked);
    auto err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("parked this launch's deep link at"), std::string::npos) << err;
    auto content = test::read_text(tmp / "pending-deeplink");
    EXPECT_EQ(content.substr(content.find('\n')), "\n/usr/bin/halvo\nhalvo://doc/5");
    ::close(fd);
}
