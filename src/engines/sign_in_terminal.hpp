// The Claude Code sign-in terminal: a terminal window of its own running the engine's interactive
// "auth login", then telling the user, in the user-text language, to go back to the application.
// The application neither waits for it nor learns the outcome.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace halvo::engines {

inline constexpr const char* kSignInDoneEn = "You can close this window and go back to Kaddis.";
inline constexpr const char* kSignInDonePt = "Pode fechar esta janela e voltar para o Kaddis.";

// A PowerShell single-quoted literal: quotes around, every inner quote doubled.
std::string powershell_quote(std::string_view s);
// A POSIX shell single-quoted word: quotes around, every inner quote as '\''.
std::string sh_quote(std::string_view s);

// The console's command text: the Windows form, and the POSIX shell form this platform runs (the
// engine's self-update off, "auth login", an empty line, the closing message, then an interactive
// shell so the window stays open).
std::string powershell_sign_in_command(const std::filesystem::path& claude,
                                       const std::string& message);
std::string sh_sign_in_command(const std::filesystem::path& claude, const std::string& message);

// The terminal emulator to open and the arguments that make it run `sh -c <script>`; throws
// halvo::Error when none is installed.
std::vector<std::string> terminal_command_line(const std::string& script);

// The command body of `engines_claude_sign_in_terminal`. Throws "claude is not installed", or the
// error of starting the terminal.
void claude_sign_in_terminal();

}  // namespace halvo::engines
