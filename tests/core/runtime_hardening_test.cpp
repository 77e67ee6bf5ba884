// The runtime under load and misuse: jobs whose destructors submit work, jobs that throw, bursts
// of blocked jobs, short-lived child tokens, throwing cancellation callbacks, cancellable waits,
// and errors and log sinks shared between threads.
#include <gtest/gtest.h>

#include <atomic>
#include <future>
#include <thread>

#include "core/cancel.hpp"
#include "core/channel.hpp"
#include "core/error.hpp"
#include "core/locks.hpp"
#include "core/log.hpp"
#include "core/runtime.hpp"
#include "support/target_log_capture.hpp"

using namespace std::chrono_literals;
namespace rt = halvo::rt;
using halvo::CancellationToken;

namespace {

// Waits (bounded) until the capture holds a line with this prefix.
bool eventually_logged(const halvo::test::TargetLogCapture& capture, const std::string& prefix) {
    for (int i = 0; i < 6000; ++i) {
        if (capture.has_prefix(prefix)) return true;
        std::this_thread::sleep_for(10ms);
    }
    return false;
}

}  // namespace

TEST(RuntimeHardening, AJobWhoseCapturesSubmitWorkOnDestructionDoesNotDeadlock) {
    struct SubmitsWhenDestroyed {
        std::shared_ptr<std::promise<void>> done;
        ~SubmitsWhenDestroyed() {
            if (done) rt::submit([done = done] { done->set_value(); });
        }
    };
    auto done = std::make_shared<std::promise<void>>();
    auto finished = done->get_future();
    auto guard = std::make_shared<SubmitsWhenDestroyed>();
    guard->done = done;
    done.reset();
    rt::submit([guard = std::move(guard)] {});
    EXPECT_EQ(finished.wait_for(60s), std::future_status::ready);
}

TEST(RuntimeHardening, AThrowingJobIsLoggedWithItsNameAndThePoolGoesOn) {
    halvo::test::TargetLogCapture capture("halvo::runtime");
    rt::submit([] { throw halvo::Error("disk full"); }, "index writer");
    rt::submit([] { throw 42; }, "odd thrower");
    EXPECT_TRUE(eventually_logged(capture, "error|index writer task panicked: disk full"));
    EXPECT_TRUE(eventually_logged(capture, "error|odd thrower task panicked"));
    EXPECT_EQ(rt::spawn_blocking([] { return 7; }).get(), 7);
}

TEST(RuntimeHardening, BlockedJobsBeyondTheCapQueueInsteadOfCreatingThreads) {
    halvo::test::TargetLogCapture capture("halvo::runtime");
    constexpr int kJobs = 3000;
    std::promise<void> gate;
    std::shared_future<void> open = gate.get_future().share();
    std::atomic<int> ran{0};
    for (int i = 0; i < kJobs; ++i)
        rt::submit([open, &ran] {
            open.wait();
            ++ran;
        });
    auto stats = rt::pool_stats();
    EXPECT_LE(stats.threads, rt::kMaxThreads);
    EXPECT_GE(stats.queued, kJobs - rt::kMaxThreads - stats.idle);
    EXPECT_TRUE(
        eventually_logged(capture, "warning|the runtime's pool reached its cap of 512 threads"));
    gate.set_value();
    for (int i = 0; i < 6000 && ran < kJobs; ++i) std::this_thread::sleep_for(10ms);
    EXPECT_EQ(ran.load(), kJobs);
}

TEST(CancellationHardening, ShortLivedChildrenLeaveNothingRegisteredOnTheParent) {
    CancellationToken parent;
    for (int i = 0; i < 100'000; ++i) {
        auto c = parent.child();
        if (i % 1000 == 0) c.cancel();
    }
    EXPECT_EQ(parent.registrations(), 0u);
    // A child that is still held is cancelled with its parent; its own children too.
    auto kept = parent.child();
    auto grandchild = kept.child();
    EXPECT_EQ(parent.registrations(), 1u);
    parent.cancel();
    EXPECT_TRUE(kept.is_cancelled());
    EXPECT_TRUE(grandchild.is_cancelled());
}

TEST(CancellationHardening, EveryCallbackRunsEvenWhenOneThrows) {
    halvo::test::TargetLogCapture capture("halvo::runtime");
    CancellationToken token;
    std::vector<int> ran;
    auto a = token.on_cancel([&] { ran.push_back(1); });
    auto b = token.on_cancel([&] {
        ran.push_back(2);
        throw halvo::Error("callback broke");
    });
    auto child = token.child();
    auto c = token.on_cancel([&] { ran.push_back(3); });
    auto dropped = token.on_cancel([&] { ran.push_back(4); });
    dropped.reset();
    token.cancel();
    EXPECT_EQ(ran, (std::vector<int>{1, 2, 3}));
    EXPECT_TRUE(child.is_cancelled());
    EXPECT_TRUE(capture.has("warning|a cancellation callback failed: callback broke"));
    // Registering on a cancelled token runs the callback at once.
    bool now = false;
    auto late = token.on_cancel([&] { now = true; });
    EXPECT_TRUE(now);
}

TEST(CancellationHardening, ARegistrationDroppedWhileItsCallbackRunsWaitsForIt) {
    CancellationToken token;
    std::promise<void> entered, release;
    auto release_f = release.get_future();
    std::atomic<bool> callback_over{false};
    auto reg = std::make_unique<CancellationToken::Registration>(token.on_cancel([&] {
        entered.set_value();
        release_f.wait();
        callback_over = true;
    }));
    std::thread canceller([&] { token.cancel(); });
    entered.get_future().wait();
    std::thread dropper([&] {
        reg.reset();
        // The callback may touch what the registration guarded until it is over.
        EXPECT_TRUE(callback_over.load());
    });
    release.set_value();
    dropper.join();
    canceller.join();
}

TEST(CancellableWaits, ChannelOneShotAndTicketLockGiveUpOnCancellation) {
    {
        rt::Channel<int> ch;
        CancellationToken token;
        std::optional<int> got = 1;
        std::thread t([&] { got = ch.recv(token); });
        token.cancel();
        t.join();
        EXPECT_EQ(got, std::nullopt);
        EXPECT_TRUE(ch.send(5));
        EXPECT_EQ(ch.recv(CancellationToken()), 5);
    }
    {
        rt::Channel<int> full(1);
        ASSERT_TRUE(full.send(1));
        CancellationToken token;
        bool sent = true;
        std::thread t([&] { sent = full.send(2, token); });
        token.cancel();
        t.join();
        EXPECT_FALSE(sent);
        EXPECT_EQ(full.size(), 1u);
    }
    {
        rt::OneShot<std::string> once;
        CancellationToken token;
        std::optional<std::string> got = "x";
        std::thread t([&] { got = once.wait(token); });
        token.cancel();
        t.join();
        EXPECT_EQ(got, std::nullopt);
        once.set("v");
        EXPECT_EQ(once.wait(CancellationToken()), "v");
    }
    {
        halvo::TicketLock lock;
        lock.lock();
        CancellationToken token;
        bool got = true;
        std::thread quitter([&] { got = lock.lock(token); });
        while (lock.queued() < 2) std::this_thread::sleep_for(1ms);
        token.cancel();
        quitter.join();
        EXPECT_FALSE(got);
        // The abandoned ticket does not hold up the next waiter.
        std::thread next([&] {
            lock.lock();
            lock.unlock();
        });
        while (lock.queued() < 2) std::this_thread::sleep_for(1ms);
        lock.unlock();
        next.join();
        EXPECT_EQ(lock.queued(), 0u);
        EXPECT_TRUE(lock.try_lock());
        lock.unlock();
    }
}

// Meant for the ThreadSanitizer build: one exception read on several threads at once.
TEST(ErrorHardening, OneErrorReadOnManyThreads) {
    auto e = std::make_shared<halvo::Error>("root");
    e->context("middle").context("outer");
    std::vector<std::thread> ts;
    for (int i = 0; i < 8; ++i)
        ts.emplace_back([e] {
            for (int j = 0; j < 1000; ++j) ASSERT_STREQ(e->what(), "outer: middle: root");
        });
    for (auto& t : ts) t.join();
}

// Meant for the sanitizer builds: reconfiguring the log while other threads write through it.
TEST(LogHardening, ReconfiguringWhileOtherThreadsLog) {
    std::atomic<bool> stop{false};
    std::atomic<int> shipped{0};
    std::vector<std::thread> writers;
    for (int i = 0; i < 4; ++i)
        writers.emplace_back([&, i] {
            auto lg = halvo::log::get("diag::stress" + std::to_string(i));
            while (!stop) lg->warn("line from writer {}", i);
        });
    // At least 200 swaps, and on until the writers have been heard through the swapped sinks.
    for (int round = 0; round < 200 || (shipped < 100 && round < 1'000'000); ++round) {
        halvo::log::Settings s;
        s.to_stdout = false;
        s.shipping = [&](const halvo::log::Record&) { ++shipped; };
        halvo::log::configure(s);
    }
    stop = true;
    for (auto& t : writers) t.join();
    halvo::log::configure({});
    EXPECT_GT(shipped.load(), 0);
}
