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

TEST(SettingsFiles, DamagedSecurityFileReadsAsDefaultsAndStaysOnDisk) {
    DataDir d;
    fs::create_directories(d.dir / "security");
    for (std::string bad :
         {R"({"workspace_postures": {")" + kWs.hyphenated() + R"(": "paranoid"}})",
          std::string(R"({"workspace_postures": {"not-a-uuid": "sandboxed"}})")}) {
        test::write_text(d.dir / "security" / "settings.json", bad);
        reset_settings_holders();
        test::LogCapture logs;
        EXPECT_EQ(current_security_posture(kWs), WorkspacePosture::full_access);
        auto lines = logs.lines();
        ASSERT_EQ(lines.size(), 1u);
        auto want = "halvo_lib::security Failed to parse security settings at " +
                    (d.dir / "security" / "settings.json").string() + ": ";
        EXPECT_EQ(lines[0].rfind(want, 0), 0u) << lines[0];
        EXPECT_TRUE(text::ends_with(lines[0], "; using defaults"));
        EXPECT_EQ(test::read_text(d.dir / "security" / "settings.json"), bad);
    }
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
