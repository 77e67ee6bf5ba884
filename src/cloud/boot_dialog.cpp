// The fatal start-up dialog's texts, actions and watchdog.
#include "cloud/boot_dialog.hpp"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "cloud/endpoint.hpp"
#include "copy/language.hpp"
#include "platform/desktop.hpp"
#include "platform/dialogs.hpp"

namespace halvo::cloud {
namespace {

struct Texts {
    const char* title;
    const char* local_db;
    const char* report_line;
    const char* advice;
    // Advice for causes that a newer version would not mend.
    const char* advice_disk_full;
    const char* advice_not_writable;
    const char* download;
    const char* report;
    const char* quit;
};

constexpr Texts kEnglish{
    "Kaddis couldn't open",
    "Kaddis couldn't open its data on this computer.",
    "\n\nA report was saved to:\n",
    "\n\nIf this keeps happening, install the latest version of Kaddis. Your data stays where it "
    "is.",
    "\n\nThe disk is full. Free some space on this computer, then open Kaddis again. Your data "
    "stays where it is.",
    "\n\nKaddis cannot write to its data folder. Make sure the folder is writable, then open "
    "Kaddis again. Your data stays where it is.",
    "Download the latest version",
    "Show report",
    "Quit",
};

constexpr Texts kPortuguese{
    "O Kaddis não conseguiu abrir",
    "O Kaddis não conseguiu abrir os dados deste computador.",
    "\n\nUm relatório foi salvo em:\n",
    "\n\nSe isso continuar, instale a versão mais recente do Kaddis. Seus dados continuam onde "
    "estão.",
    "\n\nO disco está cheio. Libere espaço neste computador e abra o Kaddis novamente. Seus dados "
    "continuam onde estão.",
    "\n\nO Kaddis não consegue gravar na pasta de dados. Verifique se a pasta permite gravação e "
    "abra o Kaddis novamente. Seus dados continuam onde estão.",
    "Baixar a versão mais recente",
    "Mostrar relatório",
    "Sair",
};

// The advice that fits the failure's cause: a full disk or a folder that cannot be written is not
// mended by installing another version.
const char* advice_for(const Texts& t, std::string_view detail) {
    auto has = [&](std::string_view s) { return detail.find(s) != std::string_view::npos; };
    if (has("No space left on device") || has("Disk quota exceeded")) return t.advice_disk_full;
    if (has("Read-only file system") || has("Permission denied")) return t.advice_not_writable;
    return t.advice;
}

}  // namespace

std::optional<std::string> boot_failure_message(std::string_view kind, bool portuguese) {
    if (kind == "local-db") return std::string((portuguese ? kPortuguese : kEnglish).local_db);
    return std::nullopt;
}

FatalDialog fatal_dialog_texts(std::string_view kind, std::string_view summary,
                               std::string_view detail,
                               const std::optional<std::string>& report_path, bool portuguese) {
    const auto& t = portuguese ? kPortuguese : kEnglish;
    FatalDialog d;
    d.title = t.title;
    if (auto known = boot_failure_message(kind, portuguese))
        d.message = *known;
    else
        d.message = std::string(summary) + "\n\n" + std::string(detail);
    if (report_path) d.message += t.report_line + *report_path;
    d.message += advice_for(t, detail);
    d.download_label = t.download;
    d.report_label = t.report;
    d.buttons.push_back(t.download);
    if (report_path) d.buttons.push_back(t.report);
    d.buttons.push_back(t.quit);
    return d;
}

std::string release_page_url() {
    auto base = cloud_base_url();
    while (!base.empty() && base.back() == '/') base.pop_back();
    return base + "/releases/" + "Kaddis-latest-windows-setup.exe";
}

void open_with_desktop(const std::string& target, bool select) {
    // The desktop's default handler; a file to show is opened as its folder.
    std::string what = target;
    if (select) what = std::filesystem::path(target).parent_path().string();
    platform::open_with_system(what);
}

void fatal_boot_dialog(std::string_view kind, std::string_view summary, std::string_view detail,
                       const std::optional<std::string>& report_path) {
    fatal_boot_dialog_with(kind, summary, detail, report_path, copy::ui_speaks_portuguese(),
                           &open_with_desktop);
}

void fatal_boot_dialog_with(std::string_view kind, std::string_view summary,
                            std::string_view detail, const std::optional<std::string>& report_path,
                            bool portuguese, const ShellOpener& opener) {
    auto d = fatal_dialog_texts(kind, summary, detail, report_path, portuguese);
    std::optional<std::string> answer;
    try {
        answer = platform::show_dialog({d.title, d.message, d.buttons});
    } catch (const std::exception&) {
        return;
    }
    if (!answer || !opener) return;
    if (*answer == d.download_label)
        opener(release_page_url(), false);
    else if (report_path && *answer == d.report_label)
        opener(*report_path, true);
}

void fatal_dialog_watchdog(Clock& clock) {
    clock.sleep_for(std::chrono::seconds(600), CancellationToken());
    std::fputs("halvo: fatal dialog unattended for 10 minutes — exiting\n", stderr);
    std::fflush(stderr);
    std::_Exit(1);
}

}  // namespace halvo::cloud
