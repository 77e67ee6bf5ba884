// A second launch as a real second process: it hands its deep link to the running instance (or, in
// smoke-test mode, only reports) and exits 0 without reaching the database step.
#include <gtest/gtest.h>

#include <chrono>
#include <list>
#include <thread>

#include "platform/process.hpp"
#include "support/test_support.hpp"

using namespace halvo;
namespace fs = std::filesystem;

namespace {

struct Probes {
    test::TempDir tmp{"instance-proc"};
    std::map<std::string, std::optional<std::string>> env;
    std::list<platform::Child> children;  // stable references

    Probes() {
        env = {{"XDG_DATA_HOME", (tmp / "xdg").string()},
               {"HALVO_PROBE_READY", (tmp / "ready").string()},
               {"HALVO_PROBE_EVENTS", (tmp / "events").string()},
               {"KADDIS_SMOKE_BOOT", std::nullopt},
               {"HALVO_UNSAFE_ENV", std::nullopt}};
    }
    ~Probes() {
        for (auto& c : children)
            if (!c.exited()) {
                c.signal(SIGKILL);
                c.wait();
            }
    }
    platform::Child& launch(std::vector<std::string> args) {
        platform::ChildSpec spec;
        spec.program = INSTANCE_PROBE_PATH;
        spec.args = std::move(args);
        spec.env = env;
        spec.err = platform::Stdio::null;
        children.push_back(platform::spawn(spec));
        return children.back();
    }
    bool wait_ready() {
        for (int i = 0; i < 300 && !fs::exists(tmp / "ready"); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        return fs::exists(tmp / "ready");
    }
    fs::path data_dir() const { return tmp / "xdg" / "ai.halvo.desktop"; }
    std::vector<std::string> db_markers() const {
        std::vector<std::string> out;
        for (auto& e : fs::directory_iterator(data_dir()))
            if (e.path().filename().string().rfind("db-opened-", 0) == 0)
                out.push_back(e.path().filename());
        return out;
    }
};

}  // namespace

TEST(SecondLaunchProcess, HandsItsDeepLinkToTheRunningInstanceAndExitsZero) {
    Probes p;
    auto& primary = p.launch({});
    ASSERT_TRUE(p.wait_ready());
    auto& secondary = p.launch({"halvo://doc/42"});
    EXPECT_EQ(secondary.wait_for(std::chrono::seconds(30)), 0);
    EXPECT_EQ(primary.wait_for(std::chrono::seconds(30)), 0);
    EXPECT_EQ(test::read_text(p.tmp / "events"), "[\"halvo://doc/42\"]\n");
    EXPECT_EQ(p.db_markers(),
              std::vector<std::string>{"db-opened-" + std::to_string(primary.pid())});
    EXPECT_EQ(fs::status(p.data_dir()).permissions() & fs::perms::all, fs::perms::owner_all);
}

TEST(SecondLaunchProcess, TwoLaunchesAtOnceMakeOnePrimary) {
    Probes p;
    auto& a = p.launch({"halvo://a"});
    auto& b = p.launch({"halvo://b"});
    EXPECT_EQ(a.wait_for(std::chrono::seconds(30)), 0);
    EXPECT_EQ(b.wait_for(std::chrono::seconds(30)), 0);
    auto markers = p.db_markers();
    ASSERT_EQ(markers.size(), 1u);
    bool a_primary = markers[0] == "db-opened-" + std::to_string(a.pid());
    EXPECT_EQ(test::read_text(p.tmp / "events"),
              a_primary ? "[\"halvo://b\"]\n" : "[\"halvo://a\"]\n");
}

TEST(SecondLaunchProcess, SmokeSecondaryOnlyReports) {
    Probes p;
    p.env["KADDIS_SMOKE_BOOT"] = "1";
    p.env["KADDIS_SMOKE_DIR"] = (p.tmp / "smoke").string();
    p.env["KADDIS_SMOKE_OUT"] = (p.tmp / "smoke-out").string();
    auto& primary = p.launch({});
    ASSERT_TRUE(p.wait_ready());
    auto& secondary = p.launch({"halvo://doc/1"});
    EXPECT_EQ(secondary.wait_for(std::chrono::seconds(30)), 0);
    EXPECT_EQ(test::read_text(p.tmp / "smoke-out"), "KADDIS_SMOKE_SECONDARY: OK\n");
    EXPECT_FALSE(primary.exited());
    EXPECT_FALSE(fs::exists(p.tmp / "events"));
}
