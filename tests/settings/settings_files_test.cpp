// Settings files: defaults, damaged files, the file form, updates that persist before they publish.
#include "settings/settings_files.hpp"

#include <gtest/gtest.h>

#include "core/error.hpp"
#include "core/text.hpp"
#include "support/log_capture.hpp"
#include "support/test_support.hpp"

using namespace halvo;
using namespace halvo::settings;
namespace fs = std::filesystem;

namespace {
struct DataDir {
    test::TempDir tmp;
    test::ScopedEnv env{{"XDG_DATA_HOME", tmp.path().string()},
                        {"KADDIS_SMOKE_BOOT", std::nullopt}};
    fs::path dir = tmp / "ai.halvo.desktop";
    DataDir() { reset_settings_holders(); }
    ~DataDir() { reset_settings_holders(); }
};
const Uuid kWs = *Uuid::parse("6f1c2a7e-4b1d-4c2a-9f00-0123456789ab");
}  // namespace

TEST(SettingsFiles, AudioDefaultsFirstUpdateAndBlankClears) {
    DataDir d;
    EXPECT_EQ(current_audio_device_settings(), AudioDeviceSettings{});
    EXPECT_FALSE(fs::exists(d.dir / "audio"));
    auto s = update_audio_device_settings({" Mic A ", std::nullopt});
    EXPECT_EQ(s.input_device, "Mic A");
    EXPECT_EQ(test::read_text(d.dir / "audio" / "settings.json"),
              "{\n  \"schema_version\": 1,\n  \"input_device\": \"Mic A\",\n  \"output_device\": "
              "null\n}");
    EXPECT_FALSE(fs::exists(d.dir / "audio" / "settings.json.tmp"));
    s = update_audio_device_settings({std::nullopt, "Speakers"});
    EXPECT_EQ(s.input_device, "Mic A");  // absent: unchanged
    s = update_audio_device_settings({"   ", std::nullopt});
    EXPECT_EQ(s.input_device, std::nullopt);  // blanks: system default
    EXPECT_EQ(load_audio_device_settings(d.dir / "audio"), s);
}

TEST(SettingsFiles, ReadingRulesAndSchemaVersionKept) {
    test::TempDir tmp;
    struct Case {
        std::string text;
        std::optional<AudioDeviceSettings> want;  // nothing: damaged
    };
    const Case cases[] = {
        {"{}", AudioDeviceSettings{}},
        {R"({"schema_version": 7, "extra": true})", AudioDeviceSettings{7, {}, {}}},
        {R"({"input_device": "x", "output_device": null})", AudioDeviceSettings{1, "x", {}}},
        {R"({"schema_version": -1})", std::nullopt},
        {R"({"schema_version": 4294967296})", std::nullopt},
        {R"({"input_device": 3})", std::nullopt},
        {"[1]", std::nullopt},
        {"{not json", std::nullopt},
    };
    for (auto& c : cases) {
        if (c.want) {
            EXPECT_EQ(parse_audio_device_settings(c.text), *c.want) << c.text;
        } else {
            EXPECT_THROW(parse_audio_device_settings(c.text), Error) << c.text;
        }
    }
    // A file with version 7 writes 7 back.
    save_audio_device_settings(tmp.path(), parse_audio_device_settings(R"({"schema_version": 7})"));
    EXPECT_NE(test::read_text(tmp / "settings.json").find("\"schema_version\": 7"),
              std::string::npos);
}

// A security file that cannot be trusted errs on the safe side (sandboxed) and loses nothing: an
// entry not understood is written back as it was, an unreadable file is kept beside before the
// next change rewrites it, and the entries still legible in it survive the rewrite.
TEST(SettingsFiles, DamagedSecurityFileFailsClosedAndKeepsTheUsersEntries) {
    const Uuid other = *Uuid::parse("11111111-2222-4333-8444-555555555555");
    const Uuid third = *Uuid::parse("99999999-2222-4333-8444-555555555555");
    const auto file = [](const DataDir& d) { return d.dir / "security" / "settings.json"; };
    struct Case {
        const char* what;
        std::string text;
        bool unreadable;
    };
    const std::vector<Case> cases = {
        {"misspelt value",
         R"({"workspace_postures": {")" + kWs.hyphenated() + R"(": "sandboxd", ")" +
             other.hyphenated() + R"(": "sandboxed"}})",
         false},
        {"newer build's value",
         R"({"schema_version": 2, "default_posture": "ask", "workspace_postures": {")" +
             kWs.hyphenated() + R"(": "read_only", ")" + other.hyphenated() +
             R"(": "sandboxed", "not-a-uuid": "sandboxed"}})",
         false},
        {"cut-off file",
         R"({"schema_version": 1, "workspace_postures": {")" + other.hyphenated() +
             R"(": "sandboxed", ")" + kWs.hyphenated() + R"(": "sandb)",
         true},
    };
    for (const auto& c : cases) {
        DataDir d;
        fs::create_directories(d.dir / "security");
        test::write_text(file(d), c.text);
        {
            test::LogCapture logs;
            EXPECT_EQ(current_security_posture(kWs), WorkspacePosture::sandboxed) << c.what;
            EXPECT_EQ(current_security_posture(other), WorkspacePosture::sandboxed) << c.what;
            EXPECT_EQ(logs.lines().size(), 1u) << c.what;
        }
        EXPECT_EQ(test::read_text(file(d)), c.text) << c.what;  // reading changes nothing

        // The next change keeps everything the file held.
        set_workspace_posture(third, true);
        std::size_t kept = 0;
        for (auto& e : fs::directory_iterator(d.dir / "security"))
            if (e.path().filename().string().rfind("settings.json.damaged-", 0) == 0) {
                EXPECT_EQ(test::read_text(e.path()), c.text) << c.what;
                ++kept;
            }
        EXPECT_EQ(kept, c.unreadable ? 1u : 0u) << c.what;
        reset_settings_holders();
        EXPECT_EQ(current_security_posture(third), WorkspacePosture::sandboxed) << c.what;
        EXPECT_EQ(current_security_posture(other), WorkspacePosture::sandboxed) << c.what;
        auto written = test::read_text(file(d));
        if (!c.unreadable) {
            // Not understood, so kept as written and still read as sandboxed.
            EXPECT_EQ(current_security_posture(kWs), WorkspacePosture::sandboxed) << c.what;
            auto parsed = parse_security_settings(c.text);
            for (auto& [key, raw] : parsed.unknown_postures)
                EXPECT_NE(written.find("\"" + key + "\": " + raw), std::string::npos)
                    << c.what << "\n"
                    << written;
            for (auto& [key, raw] : parsed.other_members)
                EXPECT_NE(written.find("\"" + key + "\": " + raw), std::string::npos)
                    << c.what << "\n"
                    << written;
        }
        // The user's own choice replaces an entry that was not understood.
        set_workspace_posture(kWs, false);
        EXPECT_EQ(current_security_posture(kWs), WorkspacePosture::full_access) << c.what;
        EXPECT_EQ(test::read_text(file(d)).find(kWs.hyphenated()), std::string::npos) << c.what;
    }
}

// The same rule for the other settings files: members of a newer build survive a save, and an
// unreadable file is kept beside before it is written anew.
TEST(SettingsFiles, OtherSettingsFilesKeepWhatThisBuildDoesNotKnow) {
    DataDir d;
    fs::create_directories(d.dir / "audio");
    test::write_text(
        d.dir / "audio" / "settings.json",
        R"({"schema_version": 1, "input_device": "Mic", "echo_cancel": {"on": true}})");
    update_audio_device_settings({std::nullopt, "Speakers"});
    auto text = test::read_text(d.dir / "audio" / "settings.json");
    EXPECT_NE(text.find("\"echo_cancel\": {\n    \"on\": true\n  }"), std::string::npos) << text;
    EXPECT_NE(text.find("\"output_device\": \"Speakers\""), std::string::npos) << text;

    test::TempDir tmp;
    fs::create_directories(tmp / "dictation");
    test::write_text(tmp / "dictation" / "settings.json", "{\"engine\": \"cl");
    save_dictation_settings(tmp / "dictation", DictationSettings{});
    std::size_t kept = 0;
    for (auto& e : fs::directory_iterator(tmp / "dictation"))
        if (e.path().filename().string().rfind("settings.json.damaged-", 0) == 0) {
            EXPECT_EQ(test::read_text(e.path()), "{\"engine\": \"cl");
            ++kept;
        }
    EXPECT_EQ(kept, 1u);
    EXPECT_EQ(load_dictation_settings(tmp / "dictation"), DictationSettings{});
}

TEST(SettingsFiles, PostureSetAndClearedLeavesAnEmptyMap) {
    DataDir d;
    set_workspace_posture(kWs, true);
    EXPECT_EQ(current_security_posture(kWs), WorkspacePosture::sandboxed);
    EXPECT_EQ(load_security_settings().workspace_postures.at(kWs), WorkspacePosture::sandboxed);
    set_workspace_posture(kWs, false);
    EXPECT_EQ(current_security_posture(kWs), WorkspacePosture::full_access);
    EXPECT_EQ(test::read_text(d.dir / "security" / "settings.json"),
              "{\n  \"schema_version\": 1,\n  \"workspace_postures\": {}\n}");
}

TEST(SettingsFiles, FailedRenameKeepsOldValues) {
    DataDir d;
    update_audio_device_settings({"Mic", std::nullopt});
    // A folder in the way of the file: the rename fails.
    fs::remove(d.dir / "audio" / "settings.json");
    fs::create_directories(d.dir / "audio" / "settings.json" / "x");
    EXPECT_THROW(update_audio_device_settings({"Other", std::nullopt}), Error);
    EXPECT_EQ(current_audio_device_settings().input_device, "Mic");
}

TEST(SettingsFiles, DictationDefaultsAndRoundTrip) {
    test::TempDir tmp;
    auto s = parse_dictation_settings(R"({"vad_policy": "streaming"})");
    EXPECT_EQ(s.vad_policy, VadPolicy::streaming);
    EXPECT_EQ(s.retention_days, 14u);
    EXPECT_DOUBLE_EQ(s.word_correction_threshold, 0.18);
    EXPECT_EQ(s.custom_filler_words, std::nullopt);
    EXPECT_THROW(parse_dictation_settings(R"({"vad_policy": "always"})"), Error);
    EXPECT_THROW(parse_dictation_settings(R"({"engine": "local"})"), Error);
    s.custom_words = {"Kaddis"};
    s.custom_filler_words = std::vector<std::string>{"um"};
    save_dictation_settings(tmp / "dictation", s);
    EXPECT_EQ(load_dictation_settings(tmp / "dictation"), s);
    auto text = test::read_text(tmp / "dictation" / "settings.json");
    EXPECT_EQ(text.rfind("{\n  \"schema_version\": 1,\n  \"engine\": \"cloud\",", 0), 0u);
    EXPECT_NE(text.back(), '\n');
}
