// The language of the user texts: Brazilian Portuguese or English, chosen from the remembered
// `ui-locale` file or else the system's preferred language, cached for the process, changed by the
// front end.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace halvo::copy {

inline constexpr const char* kUiLocaleFile = "ui-locale";

// True when user texts are written in Brazilian Portuguese. Computed once, then cached; never
// fails. Cheap after the first call: callers ask each time they build a text.
bool ui_speaks_portuguese();

// A locale counts as Portuguese when, trimmed and ASCII-lower-cased, it is at least two bytes long
// and begins with "pt" (pt, PT-br, pt_PT, ptx; not en-US, p, "" or br-pt). Also known as
// is_pt_locale.
bool locale_is_portuguese(std::string_view locale);

// The choice in `ui-locale`: its first line trimmed, judged by the locale rule; nothing when the
// data directory does not resolve, the file is missing, unreadable or not UTF-8, or the line is
// blank.
std::optional<bool> read_ui_locale_is_pt();

// The user's first preferred interface language on this system (LANGUAGE's first entry, else
// LC_ALL, LC_MESSAGES, LANG); nothing for none or the C locale.
std::optional<std::string> system_preferred_ui_language();

// Switches the cached choice at once and remembers it in `ui-locale` ("pt-BR" or "en" and a line
// feed), skipping the write when the file already names that language. A failed write is logged
// as a warning and otherwise ignored.
void remember_ui_locale(std::string_view locale);

// Forgets the cached choice so that the next read computes it again (tests).
void reset_ui_language_cache();

}  // namespace halvo::copy
