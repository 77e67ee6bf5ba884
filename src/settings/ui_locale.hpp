// The language of the texts the back end builds: English or Brazilian Portuguese. The choice is
// remembered in "ui-locale" in the data directory, else the system's preferred language decides.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace halvo::settings {

inline constexpr const char* kUiLocaleFile = "ui-locale";

// Trimmed and ASCII-lower-cased, at least two bytes and starting with "pt".
bool is_pt_locale(std::string_view locale);

// The choice in "ui-locale": true for Portuguese, false for English, nothing when there is none.
std::optional<bool> read_ui_locale_is_pt();

// The user's first preferred interface language on this system (LANGUAGE, LC_ALL, LC_MESSAGES,
// LANG, in the order gettext consults them); nothing for none or the C locale.
std::optional<std::string> system_preferred_ui_language();

// True when texts are to be built in Brazilian Portuguese. Cheap after the first call.
bool ui_speaks_portuguese();

// Records the user's language choice (for this process at once, and in "ui-locale").
void remember_ui_locale(std::string_view locale);

// Forgets the cached choice (tests).
void reset_ui_locale_cache();

}  // namespace halvo::settings
