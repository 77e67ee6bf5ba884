#include "platform/process.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>
#include <thread>

#include "core/error.hpp"
#include "core/text.hpp"
#include "platform/proc.hpp"

using namespace halvo;
using namespace std::chrono_literals;

TEST(Process, RunCapturesBothStreamsExitCodeAndEnvironment) {
    platform::ChildSpec spec{.program = "/bin/sh", .args = {"-c", "echo out:$HALVO_X; echo err >&2; exit 3"}};
    spec.env = {{"HALVO_X", "42"}};
    auto o = platform::run(spec, 10s);
    EXPECT_EQ(o.status, 3);
    EXPECT_EQ(o.out, "out:42\n");
    EXPECT_EQ(o.err, "err\n");
    EXPECT_FALSE(o.timed_out);
}

TEST(Process, RunPastTheLimitKillsTheWholeGroup) {
    auto start = std::chrono::steady_clock::now();
    auto o = platform::run({.program = "/bin/sh", .args = {"-c", "sleep 30 & sleep 30"}}, 300ms);
    EXPECT_TRUE(o.timed_out);
    EXPECT_LT(std::chrono::steady_clock::now() - start, 10s);
}

TEST(Process, StartFailureNamesTheProgram) {
    try {
        platform::spawn({.program = "/nonexistent/tool"});
        FAIL();
    } catch (const Error& e) {
        EXPECT_NE(e.display().find("/nonexistent/tool"), std::string::npos);
    }
}

TEST(Process, ChildIsItsOwnGroupAndProbesSeeIt) {
    auto c = platform::spawn({.program = "/bin/sleep", .args = {"30"}});
    EXPECT_EQ(::getpgid(c.pid()), c.pid());
    EXPECT_TRUE(platform::pid_is_alive(c.pid()));
    EXPECT_EQ(platform::process_image_name(c.pid()), "sleep");
    EXPECT_EQ(platform::process_command_line(c.pid()), "/bin/sleep 30");
    EXPECT_NE(platform::process_start_ticks(c.pid()), 0u);
    EXPECT_TRUE(c.signal(SIGKILL));
    EXPECT_EQ(c.wait(), 128 + SIGKILL);
    EXPECT_FALSE(platform::pid_is_alive(c.pid()));
    EXPECT_FALSE(c.signal(SIGKILL));  // never signals a reaped (possibly reused) pid
}

TEST(Process, ChildDiesWithItsParent) {
    // A middle process starts a grandchild through our spawner rules (parent-death signal) and is
    // then killed; the grandchild must not outlive it.
    auto pidfile = std::filesystem::temp_directory_path() / ("halvo-pdeath-" + std::to_string(::getpid()));
    auto middle = platform::spawn({.program = HALVO_PDEATH_HELPER, .args = {pidfile.string()}});
    std::optional<std::int32_t> grandchild;
    for (int i = 0; i < 200 && !grandchild; ++i) {
        std::this_thread::sleep_for(10ms);
        std::ifstream in(pidfile);
        std::string s;
        if (std::getline(in, s)) grandchild = text::parse_i32(s);
    }
    ASSERT_TRUE(grandchild);
    EXPECT_TRUE(platform::pid_is_alive(*grandchild));
    middle.signal(SIGKILL);
    middle.wait();
    bool gone = false;
    for (int i = 0; i < 200 && !gone; ++i) {
        gone = !platform::pid_is_alive(*grandchild);
        std::this_thread::sleep_for(10ms);
    }
    EXPECT_TRUE(gone);
    std::filesystem::remove(pidfile);
}

TEST(Process, UnprivilegedWhenRootRunsInAUserNamespace) {
    platform::ChildSpec spec{.program = "/usr/bin/id", .args = {"-u"}};
    spec.unprivileged_when_root = true;
    auto o = platform::run(spec, 10s);
    ASSERT_EQ(o.status, 0) << o.err;
    EXPECT_EQ(o.out, ::geteuid() == 0 ? "1000\n" : std::to_string(::geteuid()) + "\n");
}
