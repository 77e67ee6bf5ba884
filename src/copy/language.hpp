// The language of the user texts: Brazilian Portuguese or English, chosen from the remembered
// `ui-locale` file or else the system locale, cached for the process, changed by the front end.
#pragma once

#include <string_view>

namespace halvo::copy {

// True when user texts are written in Brazilian Portuguese. Computed once, then cached; never
// fails.
bool ui_speaks_portuguese();

// A locale counts as Portuguese when, trimmed and lower-cased, it begins with "pt".
bool locale_is_portuguese(std::string_view locale);

// Switches the cached choice at once and remembers it in `ui-locale` ("pt-BR" or "en") in the
// application data directory, skipping the write when the file already names that language. A
// failed write is logged as a warning and otherwise ignored.
void remember_ui_locale(std::string_view locale);

// Forgets the cached choice so that the next read computes it again (tests).
void reset_ui_language_cache();

}  // namespace halvo::copy
