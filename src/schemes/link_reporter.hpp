// The link reporter: a script put into every HTML page served to a preview that stops link clicks,
// window.open and keyboard shortcuts from acting inside the frame and reports them to the parent.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace halvo::schemes {

// The script element inserted into preview pages.
std::string_view link_reporter_script();

// Where the script goes: just after the first "<head", "<html" or "<!doctype" opener (in that order
// of preference, ASCII case ignored, comments skipped) that a ">" closes; else the start.
std::size_t link_reporter_insertion_point(std::string_view body);

// The body with the script inserted when `preview` holds and the content type is HTML; otherwise
// the body unchanged.
std::string inject_link_reporter(std::string body, std::string_view content_type, bool preview);

}  // namespace halvo::schemes
