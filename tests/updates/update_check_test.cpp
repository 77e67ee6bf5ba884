// The update run against a loopback release feed: nothing newer, a package that fails its
// signature, a package that installs and restarts, the progress dialog, and the update command.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <future>
#include <thread>

#include "context/app_context.hpp"
#include "copy/language.hpp"
#include "core/lifecycle.hpp"
#include "dispatch/invoke_helpers.hpp"
#include "fakes/cloud/fake_cloud.hpp"
#include "halvo/build_settings.hpp"
#include "platform/dialogs.hpp"
#include "release_kit.hpp"
#include "shell/backend.hpp"
#include "support/test_support.hpp"
#include "updates/commands.hpp"
#include "updates/update_check.hpp"

using namespace halvo;
using namespace halvo::updates;
using halvo::updates::testing::Entry;
using halvo::updates::testing::make_tar_gz;
using halvo::updates::testing::TestKey;
namespace fs = std::filesystem;

namespace {

// A headless application whose event loop runs on a thread of its own while the test lives.
class RunningApp {
  public:
    explicit RunningApp(std::shared_ptr<context::AppContext> ctx,
                        shell::InvokeHandler handler = {}) {
        shell::Builder b;
        b.window({.label = "main"}).window({.label = "doc-1"}).context(std::move(ctx));
        if (handler) b.invoke_handler(std::move(handler));
        app = b.build(shell::make_headless_backend());
        loop_ = std::thread(
            [this] { shell::run(app, [](const shell::AppHandle&, const shell::RunEvent&) {}); });
    }
    ~RunningApp() {
        app.request_exit(0);
        loop_.join();
    }
    // Waits until everything posted to the event loop so far has run.
    void settle() {
        auto done = std::make_shared<std::promise<void>>();
        auto fut = done->get_future();
        app.run_on_main([done] { done->set_value(); });
        fut.wait();
    }
    shell::AppHandle app;

  private:
    std::thread loop_;
};

class UpdateRun : public ::testing::Test {
  protected:
    void SetUp() override {
        fs::create_directories(install);
        test::write_text(install / "halvo", "old build");
        fs::permissions(install / "halvo", fs::perms(0755));
        test::write_text(install / "old.txt", "old");
        ctx->updates.set(services);
        auto& s = *services;
        s.settings = [this] {
            auto st = default_updater_settings();
            st.feed_url = feed.base_url() + "/releases/latest.json";
            st.public_key = key.public_key_setting();
            st.executable = install / "halvo";
            st.current_version = "0.5.9";
            return st;
        };
        s.wind_down = [this](const shell::AppHandle&) {
            ++wind_downs;
            downloads_at_wind_down = feed.count("GET", "/pkg.tar.gz");
            exe_at_wind_down = test::read_text(install / "halvo");
        };
        s.shell_cleanup = [this](const shell::AppHandle&) { ++cleanups; };
        s.restart = [this](const fs::path& exe) { restarted.push_back(exe); };
        copy::reset_ui_language_cache();
        lifecycle::shutting_down() = false;
        lifecycle::db_supervisor_stop() = false;
    }
    void TearDown() override {
        platform::set_dialog_provider({});
        copy::reset_ui_language_cache();
        lifecycle::shutting_down() = false;
        lifecycle::db_supervisor_stop() = false;
    }

    std::string new_package() {
        return make_tar_gz({{Entry::Kind::file, "halvo", "new build", 0755},
                            {Entry::Kind::dir, "share", "", 0755},
                            {Entry::Kind::file, "share/new.txt", "new", 0644}});
    }
    void publish(const std::string& version, const std::string& package,
                 const std::string& signature) {
        feed.on(
            "GET", "/releases/latest.json",
            fakes::Answer::json(200, R"({"version":")" + version +
                                         R"(","notes":"fixes","pub_date":"2026-12-01T00:00:00Z",)"
                                         R"("platforms":{")" +
                                         platform_key() + R"(":{"url":")" + feed.base_url() +
                                         R"(/pkg.tar.gz","signature":")" + signature + R"("}}})"));
        auto body = fakes::Answer::text(200, package);
        body.content_type = "application/gzip";
        feed.on("GET", "/pkg.tar.gz", body);
    }
    // Entries beside the install folder other than the folder itself (staging left behind).
    std::vector<std::string> leftovers() {
        std::vector<std::string> out;
        for (const auto& e : fs::directory_iterator(install.parent_path()))
            if (e.path() != install) out.push_back(e.path().filename().string());
        return out;
    }
    void expect_untouched() {
        EXPECT_EQ(test::read_text(install / "halvo"), "old build");
        EXPECT_TRUE(fs::exists(install / "old.txt"));
        EXPECT_TRUE(leftovers().empty());
        EXPECT_EQ(wind_downs, 0);
        EXPECT_EQ(cleanups, 0);
        EXPECT_TRUE(restarted.empty());
        EXPECT_FALSE(lifecycle::shutting_down());
    }

    test::TempDir dir{"halvo-update"};
    test::ScopedEnv env{{"XDG_DATA_HOME", (dir / "data").string()},
                        {"LANGUAGE", "en_US"},
                        {"HALVO_DIALOG_ANSWER", std::nullopt}};
    fs::path install = dir / "opt" / "halvo";
    fakes::FakeCloud feed;
    TestKey key;
    int wind_downs = 0;
    int cleanups = 0;
    std::size_t downloads_at_wind_down = 0;
    std::string exe_at_wind_down;
    std::vector<fs::path> restarted;
    std::shared_ptr<UpdateServices> services = std::make_shared<UpdateServices>();
    std::shared_ptr<context::AppContext> ctx = std::make_shared<context::AppContext>();
};

}  // namespace

TEST_F(UpdateRun, NoNewerBuildChangesNothing) {
    RunningApp running(ctx);
    for (const char* offered : {"0.5.9", "0.5.9-rc.1", "0.5.8"}) {
        publish(offered, new_package(), key.sign(new_package()));
        EXPECT_EQ(run_update_check(running.app, false), kNoNewerBuild) << offered;
    }
    EXPECT_EQ(feed.count("GET", "/pkg.tar.gz"), 0u);
    auto asked = feed.requests().front();
    EXPECT_EQ(asked.header("x-kaddis-version"), "0.5.9");
    EXPECT_EQ(asked.header("x-kaddis-target"), "linux");
    EXPECT_EQ(asked.header("x-kaddis-bundle-type"), "tar.gz");
    expect_untouched();
    running.settle();
    EXPECT_EQ(running.app.window_labels().size(), 2u);
}

TEST_F(UpdateRun, PackagesThatDoNotVerifyAreNeverInstalled) {
    RunningApp running(ctx);
    TestKey other;
    struct Case {
        const char* what;
        std::string signature;
        std::string text;
    };
    for (const auto& c : std::vector<Case>{
             {"signed other bytes", key.sign("something else"),
              "the package signature does not match the updater public key"},
             {"signed by another key", other.sign(new_package()),
              "the package was signed with key " + key_id_text(other.key_id) +
                  ", not with the updater key " + key_id_text(key.key_id)},
         }) {
        publish("0.6.0", new_package(), c.signature);
        EXPECT_EQ(run_update_check(running.app, false), c.text) << c.what;
        expect_untouched();
    }
    // A signed package without this build's executable is refused before anything winds down.
    auto hollow = make_tar_gz({{Entry::Kind::file, "readme.txt", "no program here", 0644}});
    publish("0.6.0", hollow, key.sign(hollow));
    EXPECT_EQ(run_update_check(running.app, false), "the update package holds no executable halvo");
    expect_untouched();
    // A feed that cannot be read is the feed's error text.
    feed.on("GET", "/releases/latest.json", fakes::Answer::text(500, "down"));
    EXPECT_EQ(run_update_check(running.app, false),
              "the release feed answered HTTP 500 Internal Server Error");
    expect_untouched();
}

TEST_F(UpdateRun, AVerifiedPackageIsInstalledAfterOneWindDownAndRestarts) {
    RunningApp running(ctx);
    publish("0.6.0", new_package(), key.sign(new_package()));
    EXPECT_EQ(run_update_check(running.app, false), std::nullopt);

    EXPECT_EQ(test::read_text(install / "halvo"), "new build");
    EXPECT_EQ(test::read_text(install / "share" / "new.txt"), "new");
    EXPECT_FALSE(fs::exists(install / "old.txt"));
    struct stat st {};
    ASSERT_EQ(::stat((install / "halvo").c_str(), &st), 0);
    EXPECT_NE(st.st_mode & 0100, 0u);
    EXPECT_TRUE(leftovers().empty());

    // The hook ran once, after the download and before the new tree replaced the old one.
    EXPECT_EQ(wind_downs, 1);
    EXPECT_EQ(cleanups, 1);
    EXPECT_EQ(downloads_at_wind_down, 1u);
    EXPECT_EQ(exe_at_wind_down, "old build");
    EXPECT_TRUE(lifecycle::shutting_down());
    EXPECT_EQ(restarted, std::vector<fs::path>{install / "halvo"});
    running.settle();
    EXPECT_TRUE(running.app.window_labels().empty());
}

TEST_F(UpdateRun, TheProgressDialogNamesTheVersionInTheUsersLanguage) {
    struct Case {
        const char* language;
        bool show;
        std::vector<platform::DialogRequest> dialogs;
    };
    for (const auto& c : std::vector<Case>{
             {"en_US",
              true,
              {{"Updating Kaddis",
                "Downloading Kaddis 0.6.0. It reopens when it's ready.",
                {"OK"}}}},
             {"pt_BR",
              true,
              {{"Atualizando o Kaddis",
                "Baixando o Kaddis 0.6.0. Ele reabre quando estiver pronto.",
                {"OK"}}}},
             {"pt_BR", false, {}},
         }) {
        test::ScopedEnv lang{{"LANGUAGE", c.language}};
        copy::reset_ui_language_cache();
        std::vector<platform::DialogRequest> shown;
        std::mutex mu;
        platform::set_dialog_provider([&](const platform::DialogRequest& req) {
            std::lock_guard lk(mu);
            shown.push_back(req);
            return std::optional<std::string>();
        });
        fs::remove_all(install);
        fs::create_directories(install);
        test::write_text(install / "halvo", "old build");
        RunningApp running(ctx);
        publish("0.6.0", new_package(), key.sign(new_package(), false));
        EXPECT_EQ(run_update_check(running.app, c.show), std::nullopt);
        running.settle();
        std::lock_guard lk(mu);
        ASSERT_EQ(shown.size(), c.dialogs.size()) << c.language;
        for (std::size_t i = 0; i < shown.size(); ++i) {
            EXPECT_EQ(shown[i].title, c.dialogs[i].title);
            EXPECT_EQ(shown[i].body, c.dialogs[i].body);
            EXPECT_EQ(shown[i].buttons, c.dialogs[i].buttons);
        }
    }
}

TEST_F(UpdateRun, TheCommandAnswersTheUpdatersTextOrNull) {
    RunningApp running(ctx, dispatch::testing::handler_of(&updates::register_commands));
    publish("0.5.9", new_package(), key.sign(new_package()));
    EXPECT_EQ(dispatch::testing::call(running.app, "update_install_and_relaunch", "{}"),
              dispatch::testing::err("the release feed offers no newer build"));
    expect_untouched();
    publish("0.6.0", new_package(), key.sign(new_package()));
    EXPECT_EQ(dispatch::testing::call(running.app, "update_install_and_relaunch", "{}"),
              dispatch::testing::ok("null"));
    EXPECT_EQ(restarted.size(), 1u);
    EXPECT_EQ(test::read_text(install / "halvo"), "new build");
}

TEST(UpdaterSettings, FeedAndKeyOverridesNeedTheUnsafeGate) {
    test::ScopedEnv env{{"HALVO_UNSAFE_ENV", std::nullopt},
                        {"RELEASE_FEED_URL", "http://127.0.0.1:9/feed.json"},
                        {"UPDATER_PUBKEY", "a2V5"}};
    EXPECT_EQ(release_feed_url(), build::kReleaseFeedUrl);
    EXPECT_EQ(updater_public_key(), build::kUpdaterPubkey);
    // The built-in key, when the build has one, is a minisign public key.
    if (std::string_view(build::kUpdaterPubkey).empty())
        EXPECT_THROW(parse_public_key(build::kUpdaterPubkey), SignatureError);
    else
        EXPECT_NO_THROW(parse_public_key(build::kUpdaterPubkey));
    env.set("HALVO_UNSAFE_ENV", "1");
    EXPECT_EQ(release_feed_url(), "http://127.0.0.1:9/feed.json");
    EXPECT_EQ(updater_public_key(), "a2V5");
}

TEST(Restart, ExecsTheInstalledExecutableWithTheSameArguments) {
    test::TempDir dir("halvo-restart");
    auto out = dir / "args";
    auto script = dir / "halvo";
    test::write_text(script, "#!/bin/sh\nshift_args=\"$*\"\nprintf '%s' \"$shift_args\" > '" +
                                 out.string() + "'\n");
    fs::permissions(script, fs::perms(0755));
    // This process's own arguments after the program name.
    auto cmdline = test::read_text("/proc/self/cmdline");
    std::string expected;
    std::size_t at = cmdline.find('\0');
    while (at != std::string::npos && at + 1 < cmdline.size()) {
        auto next = cmdline.find('\0', at + 1);
        if (!expected.empty()) expected += ' ';
        expected += cmdline.substr(at + 1, next - at - 1);
        at = next;
    }
    pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        try {
            exec_restart(script);
        } catch (...) {
        }
        ::_exit(3);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(test::read_text(out), expected);

    try {
        exec_restart(dir / "missing");
        ADD_FAILURE() << "exec of a missing file returned no error";
    } catch (const Error& e) {
        EXPECT_EQ(e.display(),
                  "start " + (dir / "missing").string() + ": No such file or directory");
    }
}
