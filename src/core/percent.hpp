// Percent-decoding of URL text, shared by the URL schemes and the asset store.
#pragma once

#include <string>
#include <string_view>

namespace halvo::text {

// "%" and two hexadecimal digits become that byte; any other "%" and "+" stay as they are.
std::string percent_decode(std::string_view text);

}  // namespace halvo::text
