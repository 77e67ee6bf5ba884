// The fatal start-up dialog: its texts in English or Brazilian Portuguese, the release-page link
// built on the cloud base URL, the two actions, and the watchdog that ends an unattended dialog.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/clock.hpp"

namespace halvo::cloud {

struct FatalDialog {
    std::string title;
    std::string message;
    std::vector<std::string> buttons;  // download[, report], quit
    std::string download_label;
    std::string report_label;
};

// The localised message of a known failure kind (only "local-db").
std::optional<std::string> boot_failure_message(std::string_view kind, bool portuguese);

FatalDialog fatal_dialog_texts(std::string_view kind, std::string_view summary,
                               std::string_view detail,
                               const std::optional<std::string>& report_path, bool portuguese);

// The cloud base URL without trailing slashes, then "/releases/" and the installer's name.
std::string release_page_url();

// Opens a link in the default browser (select=false) or shows a file in its folder (select=true),
// without waiting. Failures are ignored.
using ShellOpener = std::function<void(const std::string& target, bool select)>;
void open_with_desktop(const std::string& target, bool select);

// `fatal_boot_dialog`: shows the box on the calling thread, in the user-text language
// (ui_speaks_portuguese), and carries out the answer.
void fatal_boot_dialog(std::string_view kind, std::string_view summary, std::string_view detail,
                       const std::optional<std::string>& report_path);
// The same with the language and the opener given.
void fatal_boot_dialog_with(std::string_view kind, std::string_view summary,
                            std::string_view detail, const std::optional<std::string>& report_path,
                            bool portuguese, const ShellOpener& opener);

// `fatal_dialog_watchdog`: sleeps 600 s, writes its line to standard error and exits with code 1.
[[noreturn]] void fatal_dialog_watchdog(Clock& clock = system_clock());

}  // namespace halvo::cloud
