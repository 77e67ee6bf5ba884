// The opener's rule.
#include "shell/opener.hpp"

#include "core/text.hpp"

namespace halvo::shell {

bool opener_takes_click(const LinkClick& c) {
    auto lower = text::ascii_lower(c.url);
    bool scheme_ok = false;
    for (const char* s : {"http:", "https:", "mailto:", "tel:"})
        if (text::starts_with(lower, s)) scheme_ok = true;
    if (!scheme_ok) return false;
    if (c.ctrl || c.shift) return true;
    return c.new_window && c.button == 1 && !c.alt && !c.meta;
}

}  // namespace halvo::shell
