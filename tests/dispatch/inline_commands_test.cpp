// The shell's synchronous inline commands, called through the dispatcher as a page would.
#include <gtest/gtest.h>

#include <spdlog/sinks/ringbuffer_sink.h>
#include <sys/stat.h>

#include <fstream>
#include <nlohmann/json.hpp>

#include "context/app_context.hpp"
#include "copy/language.hpp"
#include "core/log.hpp"
#include "core/text.hpp"
#include "focus/focus.hpp"
#include "invoke_helpers.hpp"
#include "live/live.hpp"
#include "machine/probes.hpp"
#include "shell_commands/commands.hpp"
#include "support/test_support.hpp"

using namespace halvo;
using namespace halvo::dispatch;
using namespace halvo::dispatch::testing;

namespace {

class InlineCommands : public ::testing::Test {
  protected:
    void SetUp() override {
        live::reset_for_tests();
        copy::reset_ui_language_cache();
        env.set("XDG_DATA_HOME", dir.path().string());
        env.set("KADDIS_SMOKE_BOOT", std::nullopt);
        env.set("HALVO_UNSAFE_ENV", std::nullopt);
        env.set("LC_ALL", "C");
        auto ctx = std::make_shared<context::AppContext>();
        ctx->focus.set(focus);
        app = make_app(handler_of(&shell_commands::register_commands), {}, ctx);
    }
    std::filesystem::path data_dir() const { return dir.path() / "ai.halvo.desktop"; }

    test::TempDir dir;
    test::ScopedEnv env;
    std::shared_ptr<focus::FocusStore> focus = std::make_shared<focus::FocusStore>();
    shell::AppHandle app;
};

// Captures what one log target writes.
struct LogCapture {
    explicit LogCapture(const std::string& target) : logger(log::get(target)) {
        sink = std::make_shared<spdlog::sinks::ringbuffer_sink_mt>(64);
        sink->set_pattern("%l|%v");
        log::add_target_sink(target, sink);
        name = target;
    }
    ~LogCapture() { log::remove_target_sink(name, sink); }
    std::vector<std::string> lines() {
        auto out = sink->last_formatted();
        for (auto& l : out)
            if (!l.empty() && l.back() == '\n') l.pop_back();
        return out;
    }
    std::shared_ptr<spdlog::logger> logger;
    std::shared_ptr<spdlog::sinks::ringbuffer_sink_mt> sink;
    std::string name;
};

}  // namespace

TEST_F(InlineCommands, GreetAndTheFixedAnswers) {
    EXPECT_EQ(call(app, "greet", R"({"name":"Zé"})"),
              ok(R"("Hello, Zé! You've been greeted from Halvo!")"));
    EXPECT_EQ(call(app, "voice_platform_support", "{}"),
              ok(R"({"dictation":false,"meetings":false})"));
    EXPECT_EQ(call(app, "update_nudge", "{}"),
              ok(R"({"behind":false,"latest":null,"releases_behind":null})"));
    live::store_update_nudge({true, "1.4.0", 3});
    EXPECT_EQ(call(app, "update_nudge", "{}"),
              ok(R"({"behind":true,"latest":"1.4.0","releases_behind":3})"));
}

TEST_F(InlineCommands, FocusSnapshotsArePerWindowAndReplacedWholesale) {
    EXPECT_EQ(call(app, "ui_set_focus",
                   R"({"snapshot":{"section":"wiki","docRelPath":"a.md","docTitle":"A"}})"),
              ok("null"));
    EXPECT_EQ(call(app, "ui_set_focus", R"({"snapshot":{"section":"email","emailThreadId":"t1"}})",
                   "side"),
              ok("null"));
    EXPECT_EQ(focus->all().size(), 2u);
    EXPECT_EQ(focus->get("main")->doc_title, "A");
    EXPECT_EQ(call(app, "ui_set_focus",
                   R"({"snapshot":{"section":"wiki","docRelPath":"b.md","selection":null}})"),
              ok("null"));
    auto main = focus->get("main");
    EXPECT_EQ(main->doc_rel_path, "b.md");
    EXPECT_EQ(main->doc_title, std::nullopt);  // left out the second time: gone
    EXPECT_EQ(focus->get("side")->email_thread_id, "t1");

    EXPECT_EQ(call(app, "ui_set_focus", R"({"snapshot":{"docRelPath":"c.md"}})"),
              err("invalid args `snapshot` for command `ui_set_focus`: missing field `section`"));
    EXPECT_EQ(call(app, "ui_set_focus", R"({"snapshot":{"section":"wiki","docTitle":7}})"),
              err("invalid args `snapshot` for command `ui_set_focus`: invalid type: integer `7`, "
                  "expected a string"));
    EXPECT_EQ(focus->get("main")->doc_rel_path, "b.md");
}

TEST_F(InlineCommands, FocusWithoutTheRegisteredStoreIsRefused) {
    auto bare = make_app(handler_of(&shell_commands::register_commands), {},
                         std::make_shared<context::AppContext>());
    EXPECT_EQ(call(bare, "ui_set_focus", R"({"snapshot":{"section":"home"}})"),
              err("command ui_set_focus needs the managed state `focus`, which was never "
                  "registered at start-up"));
}

TEST_F(InlineCommands, SetUiLocaleSwitchesAndRemembersTheLanguage) {
    EXPECT_EQ(call(app, "set_ui_locale", "{}"),
              err("command set_ui_locale missing required key locale"));
    EXPECT_EQ(call(app, "set_ui_locale", R"({"locale":5})"),
              err("invalid args `locale` for command `set_ui_locale`: invalid type: integer `5`, "
                  "expected a string"));
    EXPECT_FALSE(std::filesystem::exists(data_dir() / "ui-locale"));

    EXPECT_FALSE(copy::ui_speaks_portuguese());
    EXPECT_EQ(call(app, "set_ui_locale", R"({"locale":"pt-PT"})"), ok("null"));
    EXPECT_TRUE(copy::ui_speaks_portuguese());
    EXPECT_EQ(test::read_text(data_dir() / "ui-locale"), "pt-BR\n");
    EXPECT_EQ(call(app, "set_ui_locale", R"({"locale":"fr"})"), ok("null"));
    EXPECT_FALSE(copy::ui_speaks_portuguese());
    EXPECT_EQ(test::read_text(data_dir() / "ui-locale"), "en\n");
    // The remembered choice wins over the system locale in a later process.
    copy::reset_ui_language_cache();
    test::write_text(data_dir() / "ui-locale", "pt-BR");
    EXPECT_TRUE(copy::ui_speaks_portuguese());
}

TEST(Language, PortugueseLocales) {
    for (const char* pt : {"pt", "pt-BR", "PT_br", "  pt-PT "})
        EXPECT_TRUE(copy::locale_is_portuguese(pt)) << pt;
    for (const char* other : {"p", "en-US", "", "fr"})
        EXPECT_FALSE(copy::locale_is_portuguese(other)) << other;
}

TEST_F(InlineCommands, WebviewLogPicksLevelAndTargetExactly) {
    LogCapture js("webview_js"), csp("webview_csp");
    EXPECT_EQ(call(app, "webview_log", R"({"level":"error","message":"boom","source":"js"})"),
              ok("null"));
    EXPECT_EQ(
        call(app, "webview_log", R"({"level":"ERROR","message":"a\r\nb","source":"JS"})", "side"),
        ok("null"));
    EXPECT_EQ(call(app, "webview_log", R"({"level":"info","message":"no source"})"), ok("null"));
    EXPECT_EQ(js.lines(), (std::vector<std::string>{"error|[main] boom"}));
    EXPECT_EQ(csp.lines(),
              (std::vector<std::string>{"warning|[side] ab", "warning|[main] no source"}));
}

TEST_F(InlineCommands, LogLinesAreOneLineOfAtMost512Characters) {
    LogCapture audio("halvo_lib");
    std::string message;
    for (int i = 0; i < 600; ++i) message += (i % 100 == 99) ? "\n" : (i % 2 ? "é" : "a");
    nlohmann::json payload = {{"line", message}};
    EXPECT_EQ(call(app, "circle_log_audio", payload.dump()), ok("null"));
    auto lines = audio.lines();
    ASSERT_EQ(lines.size(), 1u);
    std::string logged = lines[0].substr(std::string("info|circle-audio: ").size());
    EXPECT_EQ(logged.find('\n'), std::string::npos);
    EXPECT_EQ(text::decode_utf8(logged).size(), 512u);
}

TEST_F(InlineCommands, FlagsAndSnapshotsOfOtherSubsystems) {
    EXPECT_EQ(call(app, "session_expired", "{}"), ok("false"));
    std::vector<std::string> events;
    app.listen([&](const std::string&, const std::string& ev, const std::string&) {
        events.push_back(ev);
    });
    live::session_expired_event(app);
    live::session_expired_event(app);
    EXPECT_EQ(call(app, "session_expired", "{}"), ok("true"));
    live::session_restored_event(app);
    EXPECT_EQ(events, (std::vector<std::string>{"session://expired", "session://restored"}));

    EXPECT_EQ(call(app, "presence_list", "{}"), ok("null"));
    live::store_presence_snapshot({});
    EXPECT_EQ(call(app, "presence_list", "{}"), ok("[]"));
    live::store_presence_snapshot({nlohmann::json{{"userId", "u1"}, {"status", "online"}}});
    EXPECT_EQ(call(app, "presence_list", "{}"), ok(R"([{"status":"online","userId":"u1"}])"));
    live::clear_presence_snapshot();
    EXPECT_EQ(call(app, "presence_list", "{}"), ok("null"));

    EXPECT_EQ(call(app, "circle_active", "{}"), ok("[]"));
    auto ch = *Uuid::parse("67e55044-10b1-426f-9247-bb680e5fe0c8");
    live::put_active_circle({ch, "2026-12-17T10:00:00Z", {"u1"}});
    EXPECT_EQ(
        call(app, "circle_active", "{}"),
        ok(R"([{"channelId":"67e55044-10b1-426f-9247-bb680e5fe0c8","startedAt":"2026-12-17T10:00:00Z",)"
           R"("participants":["u1"]}])"));

    auto before = live::meeting_notice_generation().load();
    EXPECT_EQ(call(app, "meetings_notify_hold", "{}"), ok("null"));
    EXPECT_EQ(live::meeting_notice_generation().load(), before + 1);
}

TEST_F(InlineCommands, ProgramsAreLookedUpOnThePath) {
    test::TempDir bin;
    env.set("PATH", bin.path().string());
    EXPECT_EQ(call(app, "system_git_available", "{}"), ok("false"));
    EXPECT_EQ(call(app, "system_node_available", "{}"), ok("false"));
    for (const char* name : {"git", "node"}) {
        test::write_text(bin / name, "#!/bin/sh\n");
        ::chmod((bin / name).c_str(), 0755);
    }
    EXPECT_EQ(call(app, "system_git_available", "{}"), ok("true"));
    EXPECT_EQ(call(app, "system_node_available", "{}"), ok("true"));
}

TEST_F(InlineCommands, InstallDirectoryAndItsWriteProbe) {
    auto exe = std::filesystem::read_symlink("/proc/self/exe");
    EXPECT_EQ(call(app, "install_dir_path", "{}"),
              ok(nlohmann::json(exe.parent_path().string()).dump()));
    EXPECT_EQ(call(app, "install_dir_is_writable", "{}"), ok("true"));
    EXPECT_TRUE(machine::probe_dir_writable(dir.path().string()));
    EXPECT_TRUE(std::filesystem::is_empty(dir.path()));  // the probe file is removed again
    EXPECT_TRUE(machine::probe_dir_writable(""));        // unknown
    EXPECT_TRUE(machine::probe_dir_writable((dir.path() / "missing").string()));  // not read-only
}

TEST(InstallDirProbe, ReadOnlyFileSystemAnswersFalse) {
    // A read-only mount of this machine, when there is one (containers mount several).
    std::ifstream mounts("/proc/self/mounts");
    std::string dev, where, type, opts;
    std::string ro_dir;
    while (mounts >> dev >> where >> type >> opts) {
        std::string rest;
        std::getline(mounts, rest);
        if ((opts == "ro" || opts.rfind("ro,", 0) == 0) && std::filesystem::is_directory(where) &&
            where.find("\\") == std::string::npos) {
            ro_dir = where;
            break;
        }
    }
    if (ro_dir.empty()) GTEST_SKIP() << "no read-only mount here";
    EXPECT_FALSE(machine::probe_dir_writable(ro_dir)) << ro_dir;
}
