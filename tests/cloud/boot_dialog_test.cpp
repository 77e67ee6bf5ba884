// The fatal start-up dialog: texts in both languages, buttons, the release link and the actions.
#include <gtest/gtest.h>

#include "cloud/boot_dialog.hpp"
#include "copy/language.hpp"
#include "fakes/cloud/fake_sessions.hpp"
#include "platform/dialogs.hpp"
#include "support/test_support.hpp"

namespace halvo::test {
namespace {

TEST(FatalBootDialog, Texts) {
    auto d = cloud::fatal_dialog_texts("local-db", "Kaddis could not open the local database.",
                                       "disk I/O error", std::string("/data/logs/boot-failure.log"),
                                       false);
    EXPECT_EQ(d.title, "Kaddis couldn't open");
    EXPECT_EQ(d.message,
              "Kaddis couldn't open its data on this computer.\n\nA report was saved "
              "to:\n/data/logs/boot-failure.log"
              "\n\nIf this keeps happening, install the latest version of Kaddis. Your data stays "
              "where it is.");
    EXPECT_EQ(d.buttons,
              (std::vector<std::string>{"Download the latest version", "Show report", "Quit"}));

    auto other =
        cloud::fatal_dialog_texts("channel-guard", "Summary.", "Detail.", std::nullopt, false);
    EXPECT_EQ(other.message.rfind("Summary.\n\nDetail.\n\nIf this keeps happening", 0), 0u);
    EXPECT_EQ(other.buttons, (std::vector<std::string>{"Download the latest version", "Quit"}));

    auto pt = cloud::fatal_dialog_texts("local-db", "s", "d", std::string("/r.log"), true);
    EXPECT_EQ(pt.title, "O Kaddis não conseguiu abrir");
    EXPECT_EQ(pt.message,
              "O Kaddis não conseguiu abrir os dados deste computador.\n\nUm relatório foi salvo "
              "em:\n/r.log"
              "\n\nSe isso continuar, instale a versão mais recente do Kaddis. Seus dados "
              "continuam onde estão.");
    EXPECT_EQ(pt.buttons, (std::vector<std::string>{"Baixar a versão mais recente",
                                                    "Mostrar relatório", "Sair"}));
}

// The advice follows the cause: installing another version mends neither a full disk nor a folder
// that cannot be written.
TEST(FatalBootDialog, AdviceMatchesTheCause) {
    const std::string summary = "Kaddis could not open the local database.";
    struct Case {
        const char* detail;
        const char* advice;
    } cases[] = {
        {"initdb failed with exit status 1: initdb: error: could not write to file "
         "\"pgdata/base/1/1259\": No space left on device",
         "\n\nThe disk is full. Free some space on this computer, then open Kaddis again."},
        {"write: Disk quota exceeded", "\n\nThe disk is full."},
        {"could not create directory \"pgdata\": Permission denied",
         "\n\nKaddis cannot write to its data folder."},
        {"Read-only file system", "\n\nKaddis cannot write to its data folder."},
        {"disk I/O error", "\n\nIf this keeps happening, install the latest version of Kaddis."},
    };
    for (auto& c : cases) {
        auto d = cloud::fatal_dialog_texts("local-db", summary, c.detail, std::nullopt, false);
        EXPECT_NE(d.message.find(c.advice), std::string::npos) << c.detail << "\n" << d.message;
    }
    auto pt = cloud::fatal_dialog_texts("local-db", summary, "No space left on device",
                                        std::nullopt, true);
    EXPECT_NE(pt.message.find("O disco está cheio."), std::string::npos) << pt.message;
}

TEST(FatalBootDialog, ReleaseLinkHasOneSlash) {
    for (const auto* url : {"https://c.example", "https://c.example/", "https://c.example//"}) {
        ScopedEnv env{{"HALVO_UNSAFE_ENV", "1"}, {"CLOUD_URL", url}};
        EXPECT_EQ(cloud::release_page_url(),
                  "https://c.example/releases/Kaddis-latest-windows-setup.exe");
    }
}

TEST(FatalBootDialog, AnswersCarryOutTheirActions) {
    ScopedEnv env{{"HALVO_UNSAFE_ENV", "1"}, {"CLOUD_URL", "https://c.example"}};
    std::vector<std::pair<std::string, bool>> opened;
    auto opener = [&](const std::string& target, bool select) {
        opened.emplace_back(target, select);
    };
    struct Case {
        std::optional<std::string> answer;
        std::optional<std::string> report;
        std::vector<std::pair<std::string, bool>> expected;
    };
    std::vector<Case> cases{
        {"Download the latest version",
         std::nullopt,
         {{"https://c.example/releases/Kaddis-latest-windows-setup.exe", false}}},
        {"Show report", std::string("/tmp/r.log"), {{"/tmp/r.log", true}}},
        {"Show report", std::nullopt, {}},
        {"Quit", std::string("/tmp/r.log"), {}},
        {std::nullopt, std::string("/tmp/r.log"), {}},
    };
    for (const auto& c : cases) {
        opened.clear();
        platform::set_scripted_answer(c.answer);
        testing::internal::CaptureStderr();
        cloud::fatal_boot_dialog_with("local-db", "s", "d", c.report, false, opener);
        testing::internal::GetCapturedStderr();
        EXPECT_EQ(opened, c.expected) << c.answer.value_or("<closed>");
    }
    platform::set_scripted_answer(std::nullopt);
}

TEST(FatalBootDialog, SpeaksTheUserTextLanguage) {
    TempDir dir("halvo-cloud-dialog");
    ScopedEnv env{{"XDG_DATA_HOME", dir.path().string()},
                  {"KADDIS_SMOKE_BOOT", std::nullopt},
                  {"LC_ALL", "pt_BR.UTF-8"}};
    copy::reset_ui_language_cache();
    platform::set_scripted_answer(std::nullopt);  // closed: no action is started
    testing::internal::CaptureStderr();
    cloud::fatal_boot_dialog("local-db", "s", "d", std::nullopt);
    auto shown = testing::internal::GetCapturedStderr();
    EXPECT_NE(shown.find("O Kaddis não conseguiu abrir os dados deste computador."),
              std::string::npos)
        << shown;
    copy::reset_ui_language_cache();
}

TEST(FatalBootDialogDeathTest, UnattendedDialogEndsTheProcessAfterTenMinutes) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            fakes::InstantClock clock;
            cloud::fatal_dialog_watchdog(clock);
        },
        testing::ExitedWithCode(1), "halvo: fatal dialog unattended for 10 minutes");
}

}  // namespace
}  // namespace halvo::test
