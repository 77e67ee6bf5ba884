// The engine overview (install state, managed copy, pinned build and its sources of each engine)
// and the Claude Code sign-in in a terminal window of its own.
#include <fmt/format.h>

#include "copy/language.hpp"
#include "core/log.hpp"
#include "core/record.hpp"
#include "core/runtime.hpp"
#include "core/text.hpp"
#include "dispatch/commands/engine_locate.hpp"
#include "dispatch/commands/machine.hpp"
#include "dispatch/commands/shell_commands.hpp"
#include "dispatch/error_text.hpp"
#include "platform/process.hpp"

namespace halvo::dispatch {

struct EngineOverview {
    std::string kind;
    std::string label;
    bool installed = false;
    bool managed = false;
    std::string pinned_version;
    std::optional<std::string> program;
    bool on_path = false;
    std::vector<std::string> download_urls;
    std::string version_dir;
    std::string docs_url;
};
HALVO_RECORD(EngineOverview, HALVO_F("kind", kind), HALVO_F("label", label),
             HALVO_F("installed", installed), HALVO_F("managed", managed),
             HALVO_F("pinnedVersion", pinned_version), HALVO_F("program", program),
             HALVO_F("onPath", on_path), HALVO_F("downloadUrls", download_urls),
             HALVO_F("versionDir", version_dir), HALVO_F("docsUrl", docs_url))

EngineOverview engine_overview_entry(engines::EngineKind kind) {
    const auto& n = engines::names_of(kind);
    auto found = engines::find_engine_executable(kind);
    auto managed = engines::managed_engine_exe(kind);
    EngineOverview e;
    e.kind = n.kind;
    e.label = n.label;
    e.installed = found.has_value();
    e.managed = found && managed && *found == *managed;
    e.pinned_version = paths::pinned_engine_version(kind);
    if (found) e.program = text::utf8_lossy(found->string());
    e.on_path = machine::find_in_path(n.program).has_value();
    e.download_urls = engines::engine_download_urls(kind);
    e.version_dir = engines::managed_version_dir(kind);
    e.docs_url = n.docs_url;
    return e;
}

// Wraps a text in single quotes for the POSIX shell; an inner quote becomes '\''.
std::string shell_single_quote(std::string_view s) {
    std::string out = "'";
    for (char c : s) {
        if (c == '\'')
            out += "'\\''";
        else
            out.push_back(c);
    }
    out.push_back('\'');
    return out;
}

std::string claude_sign_in_script(const std::string& exe, bool portuguese) {
    const char* closing = portuguese ? "Pode fechar esta janela e voltar para o Kaddis."
                                     : "You can close this window and go back to Kaddis.";
    // The engine's own updater stays off for this run; the shell stays open so the line is read.
    return fmt::format(
        "DISABLE_AUTOUPDATER=1 {} auth login; echo ''; echo {}; exec \"${{SHELL:-/bin/sh}}\"",
        shell_single_quote(exe), shell_single_quote(closing));
}

namespace cmd {

std::string engines_overview(Call&) {
    return rec::write(
        std::vector<EngineOverview>{engine_overview_entry(engines::EngineKind::claude),
                                    engine_overview_entry(engines::EngineKind::codex)});
}

std::string engines_claude_sign_in_terminal(Call&) {
    auto exe = engines::find_engine_executable(engines::EngineKind::claude);
    if (!exe) throw Error("claude is not installed");
    std::string script = claude_sign_in_script(exe->string(), copy::ui_speaks_portuguese());
    // A terminal window of its own (the desktop's chosen one first).
    platform::ChildSpec spec;
    for (const char* term : {"x-terminal-emulator", "xterm", "gnome-terminal"}) {
        if (auto path = machine::find_in_path(term)) {
            spec.program = *path;
            spec.args = std::string(term) == "gnome-terminal"
                            ? std::vector<std::string>{"--", "/bin/sh", "-c", script}
                            : std::vector<std::string>{"-e", "/bin/sh", "-c", script};
            break;
        }
    }
    if (spec.program.empty()) throw Error("no terminal emulator found to run the sign-in");
    spec.out = platform::Stdio::null;
    spec.err = platform::Stdio::null;
    // The window is the user's: it stays open when this application ends.
    spec.parent_death_signal = 0;
    auto child = std::make_shared<platform::Child>(platform::spawn(spec));
    // Not awaited: the window is the user's; its end is only collected.
    rt::spawn("claude-sign-in-terminal", [child] { child->wait(); });
    return kJsonNull;
}

}  // namespace cmd
}  // namespace halvo::dispatch
