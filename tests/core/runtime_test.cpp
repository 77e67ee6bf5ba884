#include "core/runtime.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "core/channel.hpp"
#include "core/clock.hpp"
#include "core/locks.hpp"

using namespace std::chrono_literals;
namespace rt = halvo::rt;

TEST(Runtime, SpawnBlockingCarriesValuesAndExceptions) {
    EXPECT_EQ(rt::spawn_blocking([] { return 41 + 1; }).get(), 42);
    auto f = rt::spawn_blocking([]() -> int { throw halvo::Error("boom"); });
    EXPECT_THROW(f.get(), halvo::Error);
}

TEST(Runtime, PoolGrowsWhenAllWorkersAreBusy) {
    // Eight tasks that wait for each other can only finish if eight threads run at once.
    std::atomic<int> arrived{0};
    std::vector<std::future<void>> fs;
    for (int i = 0; i < 8; ++i)
        fs.push_back(rt::spawn_blocking([&] {
            ++arrived;
            while (arrived < 8) std::this_thread::sleep_for(1ms);
        }));
    for (auto& f : fs) ASSERT_EQ(f.wait_for(5s), std::future_status::ready);
}

TEST(Runtime, PanickingTaskDoesNotTakeThePoolDown) {
    rt::spawn("doomed", [] { throw std::runtime_error("x"); });
    EXPECT_EQ(rt::spawn_blocking([] { return 1; }).get(), 1);
}

TEST(Runtime, WithTimeoutAndCancellableSleep) {
    EXPECT_THROW(rt::with_timeout(20ms, [] { std::this_thread::sleep_for(200ms); }), rt::TimeoutError);
    halvo::CancellationToken token;
    auto child = token.child();
    std::thread([token] {
        std::this_thread::sleep_for(20ms);
        token.cancel();
    }).detach();
    auto t0 = std::chrono::steady_clock::now();
    EXPECT_FALSE(rt::sleep_for(10s, child));
    EXPECT_LT(std::chrono::steady_clock::now() - t0, 5s);
    EXPECT_TRUE(child.is_cancelled());
}

TEST(Channel, BoundedSendBlocksUntilReceivedAndCloseDrains) {
    rt::Channel<int> ch(1);
    ASSERT_TRUE(ch.send(1));
    EXPECT_FALSE(ch.try_send(2));
    std::thread t([&] { ch.send(2); });
    EXPECT_EQ(ch.recv(), 1);
    t.join();
    ch.close();
    EXPECT_EQ(ch.recv(), 2);
    EXPECT_EQ(ch.recv(), std::nullopt);
    EXPECT_FALSE(ch.send(3));
}

TEST(Channel, OneShotAndNotify) {
    rt::OneShot<std::string> o;
    EXPECT_EQ(o.wait_for(1ms), std::nullopt);
    EXPECT_TRUE(o.set("a"));
    EXPECT_FALSE(o.set("b"));
    EXPECT_EQ(o.wait(), "a");
    rt::Notify n;
    n.notify_one();  // stored permit
    EXPECT_TRUE(n.wait_for(1ms));
    EXPECT_FALSE(n.wait_for(1ms));
}

TEST(Locks, TicketLockServesWaitersInArrivalOrder) {
    halvo::TicketLock lock;
    lock.lock();
    std::vector<int> order;
    std::mutex order_mu;
    std::vector<std::thread> ts;
    for (int i = 0; i < 4; ++i) {
        ts.emplace_back([&, i] {
            lock.lock();
            {
                std::lock_guard lk(order_mu);
                order.push_back(i);
            }
            lock.unlock();
        });
        // Thread i takes its ticket before thread i+1 starts.
        while (lock.queued() < static_cast<std::uint64_t>(i) + 2) std::this_thread::sleep_for(1ms);
    }
    lock.unlock();
    for (auto& t : ts) t.join();
    EXPECT_EQ(order, (std::vector<int>{0, 1, 2, 3}));
}

TEST(Clock, ManualClockWakesSleepersOnAdvance) {
    halvo::ManualClock clock;
    halvo::CancellationToken token;
    auto start = clock.now();
    std::atomic<bool> woke{false};
    std::thread t([&] {
        clock.sleep_for(std::chrono::hours(1), token);
        woke = true;
    });
    ASSERT_TRUE(clock.wait_for_sleepers(1));
    clock.advance(std::chrono::minutes(59));
    std::this_thread::sleep_for(20ms);
    EXPECT_FALSE(woke);
    clock.advance(std::chrono::minutes(1));
    t.join();
    EXPECT_TRUE(woke);
    EXPECT_EQ(clock.now() - start, std::chrono::hours(1));
}
