// The opener's link-click rule: which clicks on links leave the web view for the system's handler.
#pragma once

#include <string>

namespace halvo::shell {

struct LinkClick {
    std::string url;
    bool new_window = false;  // the link's target is "_blank"
    int button = 1;           // 1 is the left button
    bool ctrl = false, shift = false, alt = false, meta = false;
};

// A left click (Meta and Alt not held) on a "_blank" link, or a click with Ctrl or Shift held on
// any link, goes to the system's handler when the URL is http, https, mailto or tel.
bool opener_takes_click(const LinkClick& click);

}  // namespace halvo::shell
