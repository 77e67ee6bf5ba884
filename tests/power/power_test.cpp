// Keep-awake: one request held while either input wants it, and a failed creation retried later.
#include "platform/power.hpp"

#include <gtest/gtest.h>

#include <filesystem>

#include "core/log.hpp"

using namespace halvo;
using namespace halvo::platform;

namespace {

struct Counts {
    int created = 0, set = 0, cleared = 0;
    bool fail_create = false;
};

class FakeRequest : public PowerRequest {
  public:
    explicit FakeRequest(Counts& c) : c_(c) {}
    bool set() override { return ++c_.set, true; }
    void clear() override { ++c_.cleared; }

  private:
    Counts& c_;
};

class FakeBackend : public PowerBackend {
  public:
    Counts c;
    std::unique_ptr<PowerRequest> create(const char* reason) override {
        EXPECT_STREQ(reason, "Kaddis is running an agent task");
        if (c.fail_create) return nullptr;
        ++c.created;
        return std::make_unique<FakeRequest>(c);
    }
};

struct Fixture {
    std::shared_ptr<FakeBackend> b = std::make_shared<FakeBackend>();
    KeepAwake k{b};
    std::vector<std::string> warnings;
    Fixture() {
        agent_work_holders() = 0;
        telegram_keep_awake() = false;
        log::Settings s;
        s.to_stdout = false;
        s.shipping = [this](const log::Record& r) {
            warnings.push_back(r.target + " " + r.message);
        };
        log::configure(s);
    }
    ~Fixture() { log::configure({}); }
    void agents(std::uint64_t n) {
        agent_work_holders() = n;
        k.update();
    }
    void telegram(bool on) {
        telegram_keep_awake() = on;
        k.update();
    }
};

}  // namespace

TEST(KeepAwake, HeldWhileAnyAgentWorkRuns) {
    Fixture f;
    f.agents(1);
    f.agents(2);
    f.agents(1);
    EXPECT_TRUE(f.k.held());
    EXPECT_EQ(f.b->c.created, 1);
    EXPECT_EQ(f.b->c.cleared, 0);
    f.agents(0);
    EXPECT_FALSE(f.k.held());
    EXPECT_EQ(f.b->c.cleared, 1);
    f.k.update();  // nothing to do
    EXPECT_EQ(f.b->c.created, 1);
}

TEST(KeepAwake, TelegramAndAgentsShareOneRequest) {
    Fixture f;
    f.telegram(true);
    EXPECT_TRUE(f.k.held());
    f.agents(1);
    f.telegram(false);
    EXPECT_TRUE(f.k.held());
    EXPECT_EQ(f.b->c.created, 1);
    f.agents(0);
    EXPECT_FALSE(f.k.held());
}

TEST(KeepAwake, FailedCreationWarnsOnceAndIsRetried) {
    Fixture f;
    f.b->c.fail_create = true;
    f.agents(1);
    EXPECT_FALSE(f.k.held());
    EXPECT_EQ(f.warnings, std::vector<std::string>{
                              "halvo_lib::power::imp power: could not create the power request"});
    f.b->c.fail_create = false;
    f.k.update();
    EXPECT_TRUE(f.k.held());
    EXPECT_EQ(f.b->c.created, 1);
}

TEST(KeepAwake, WithoutLogindTheRequestIsARecordedNoOp) {
    {
        KeepAwake k;
        agent_work_holders() = 1;
        k.update();
        // Without logind the request is recorded, and nothing is reported as held.
        if (!std::filesystem::exists("/run/systemd/system")) {
            EXPECT_FALSE(k.held());
        }
        agent_work_holders() = 0;
        k.update();
        EXPECT_FALSE(k.held());
    }

    KeepAwake k(make_noop_power_backend());
    agent_work_holders() = 1;
    k.update();
    EXPECT_FALSE(k.held());
    agent_work_holders() = 0;
    k.update();
    EXPECT_FALSE(k.held());
}
