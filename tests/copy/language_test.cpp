// User-text language: the locale rule, the "ui-locale" file, the system fallback and the choice.
#include "copy/language.hpp"

#include <gtest/gtest.h>

#include "support/log_capture.hpp"
#include "support/test_support.hpp"

using namespace halvo;
using namespace halvo::copy;
namespace fs = std::filesystem;

namespace {
struct Env {
    test::TempDir tmp;
    test::ScopedEnv env{{"XDG_DATA_HOME", tmp.path().string()},
                        {"KADDIS_SMOKE_BOOT", std::nullopt},
                        {"LANGUAGE", std::nullopt},
                        {"LC_ALL", std::nullopt},
                        {"LC_MESSAGES", std::nullopt},
                        {"LANG", std::nullopt}};
    fs::path file = tmp / "ai.halvo.desktop" / "ui-locale";
    Env() {
        reset_ui_language_cache();
        fs::create_directories(file.parent_path());
    }
    ~Env() { reset_ui_language_cache(); }
};
}  // namespace

TEST(UiLocale, LocaleRule) {
    for (auto pt : {"pt", "PT-br", "pt_PT", "ptx", "  pt-BR "})
        EXPECT_TRUE(locale_is_portuguese(pt)) << pt;
    for (auto en : {"en-US", "p", "", "br-pt", "fr"}) EXPECT_FALSE(locale_is_portuguese(en)) << en;
}

TEST(UiLocale, FileThenSystemThenEnglish) {
    struct Case {
        std::optional<std::string> file;
        std::optional<std::string> lang;
        bool want;
    };
    const Case cases[] = {
        {" PT-BR \r\n", "en_GB.UTF-8", true},
        {"\n", "pt_PT.UTF-8", true},  // blank first line: no choice, the system decides
        {"", "pt_PT.UTF-8", true},
        {"fr\n", "pt_PT.UTF-8", false},  // a choice that is not Portuguese: English
        {std::nullopt, "pt_PT.UTF-8", true},
        {std::nullopt, "en_GB.UTF-8", false},
        {std::nullopt, std::nullopt, false},
        {std::nullopt, "C.UTF-8", false},
    };
    for (auto& c : cases) {
        Env e;
        if (c.file) test::write_text(e.file, *c.file);
        e.env.set("LANG", c.lang);
        EXPECT_EQ(ui_speaks_portuguese(), c.want)
            << c.file.value_or("-") << " " << c.lang.value_or("-");
    }
    Env e;
    e.env.set("LANGUAGE", "pt_BR:en");
    e.env.set("LANG", "en_US.UTF-8");
    EXPECT_TRUE(ui_speaks_portuguese());
}

TEST(UiLocale, RememberWritesOnlyWhatChanges) {
    Env e;
    remember_ui_locale("pt-BR");
    EXPECT_EQ(test::read_text(e.file), "pt-BR\n");
    auto before = fs::last_write_time(e.file);
    test::write_text(e.file, "pt-BR\n");  // same content, known time
    before = fs::last_write_time(e.file);
    remember_ui_locale("pt_br");
    EXPECT_EQ(fs::last_write_time(e.file), before);
    remember_ui_locale("es");
    EXPECT_EQ(test::read_text(e.file), "en\n");
    EXPECT_FALSE(ui_speaks_portuguese());
}

TEST(UiLocale, RememberFixesTheAnswerEvenWhenTheFileCannotBeWritten) {
    Env e;
    fs::create_directories(e.file / "blocker");  // a folder where the file goes
    e.env.set("LANG", "en_US.UTF-8");
    test::LogCapture logs;
    remember_ui_locale("pt-BR");
    auto lines = logs.lines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].rfind("halvo_lib::copy copy: could not remember the UI language: ", 0), 0u)
        << lines[0];
    EXPECT_TRUE(ui_speaks_portuguese());
}
