// Pieces of cloud routes built from outside values: an id as one path segment and a query value,
// each percent-encoded so that no value can change the route it is put into.
#pragma once

#include <string>
#include <string_view>

namespace halvo::cloud {

// Every byte other than an ASCII letter, digit, "-", "_" and "~" as "%XX" (upper-case hex): "."
// and "/" are encoded too, so a segment can never climb or split the path.
std::string route_segment(std::string_view value);

// Every byte other than an ASCII letter, digit, "-", ".", "_" and "~" as "%XX" (upper-case hex).
std::string query_value(std::string_view value);

}  // namespace halvo::cloud
