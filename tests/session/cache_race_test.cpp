// A backing read that raced a save or a clear of the same store never leaves its older value in
// the process-wide session cache.
#include <gtest/gtest.h>

#include <future>

#include "core/channel.hpp"
#include "session/store.hpp"

using namespace halvo;
using namespace halvo::session;

namespace {

// Loads answer what was stored when the load began, but only once released.
class SlowStore : public SessionStore {
  public:
    void save(const Session& s) override {
        std::lock_guard lk(mu_);
        value_ = s;
    }
    std::optional<Session> load() override {
        std::optional<Session> seen;
        {
            std::lock_guard lk(mu_);
            seen = value_;
        }
        entered.set(true);
        release.wait();
        return seen;
    }
    std::optional<Session> load_fresh() override { return load(); }
    void clear() override {
        std::lock_guard lk(mu_);
        value_.reset();
    }
    std::string label() const override { return "slow"; }

    rt::OneShot<bool> entered, release;

  private:
    std::mutex mu_;
    std::optional<Session> value_;
};

Session named(const std::string& token) {
    return Session{token, "r", {"u", "u@example.com", {}, {}}};
}

}  // namespace

TEST(SessionCache, AReadThatRacedASaveDoesNotCacheTheOlderValue) {
    for (bool fresh : {false, true}) {
        clear_session_cache();
        auto inner = std::make_shared<SlowStore>();
        inner->save(named("old"));
        CachedSessionStore store("slow", inner), other("slow", std::make_shared<SlowStore>());
        auto reading = std::async(std::launch::async,
                                  [&] { return fresh ? store.load_fresh() : store.load(); });
        inner->entered.wait();
        other.save(named("new"));  // same label: same cache entry
        inner->release.set(true);
        EXPECT_EQ(reading.get(), named("old"));
        EXPECT_EQ(store.load(), named("new"));
    }
}
