// Claude Code sign-in terminal. The terminal is started without a parent-death signal (it is the
// user's window and outlives nothing of ours); a detached waiter reaps it when it closes.
#include "engines/sign_in_terminal.hpp"

#include <thread>

#include "copy/language.hpp"
#include "core/error.hpp"
#include "engines/engine_lookup.hpp"
#include "platform/process.hpp"

namespace halvo::engines {

std::string powershell_quote(std::string_view s) {
    std::string out = "'";
    for (char c : s) {
        if (c == '\'')
            out += "''";
        else
            out += c;
    }
    return out + "'";
}

std::string sh_quote(std::string_view s) {
    std::string out = "'";
    for (char c : s) {
        if (c == '\'')
            out += "'\\''";
        else
            out += c;
    }
    return out + "'";
}

std::string powershell_sign_in_command(const std::filesystem::path& claude,
                                       const std::string& message) {
    return "$env:DISABLE_AUTOUPDATER='1'; & " + powershell_quote(claude.string()) +
           " auth login; Write-Host ''; Write-Host " + powershell_quote(message);
}

std::string sh_sign_in_command(const std::filesystem::path& claude, const std::string& message) {
    return "export DISABLE_AUTOUPDATER=1; " + sh_quote(claude.string()) +
           " auth login; echo ''; echo " + sh_quote(message) + "; exec \"${SHELL:-/bin/sh}\"";
}

std::vector<std::string> terminal_command_line(const std::string& script) {
    struct Term {
        const char* name;
        const char* run_flag;
    };
    for (auto t : {Term{"x-terminal-emulator", "-e"}, Term{"gnome-terminal", "--"},
                   Term{"konsole", "-e"}, Term{"xfce4-terminal", "-x"}, Term{"xterm", "-e"}}) {
        if (auto p = find_on_path(t.name)) return {p->string(), t.run_flag, "sh", "-c", script};
    }
    throw Error("no terminal emulator found");
}

void claude_sign_in_terminal() {
    auto claude = engine_search_dirs("HALVO_CLAUDE_BIN", "claude");
    if (!claude) throw Error("claude is not installed");
    auto message = copy::ui_speaks_portuguese() ? kSignInDonePt : kSignInDoneEn;
    auto argv = terminal_command_line(sh_sign_in_command(*claude, message));
    platform::ChildSpec spec;
    spec.program = argv.front();
    spec.args.assign(argv.begin() + 1, argv.end());
    spec.in = platform::Stdio::null;
    spec.out = platform::Stdio::null;
    spec.err = platform::Stdio::null;
    spec.parent_death_signal = 0;
    auto child = std::make_shared<platform::Child>(platform::spawn(spec));
    std::thread([child] { child->wait(); }).detach();
}

}  // namespace halvo::engines
