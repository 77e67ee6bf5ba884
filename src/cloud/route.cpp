// Percent-encoding of route segments and query values: every byte outside the unreserved set
// becomes "%XX".
#include "cloud/route.hpp"

#include "core/text.hpp"

namespace halvo::cloud {

std::string route_segment(std::string_view value) {
    return text::percent_encode(value);
}

std::string query_value(std::string_view value) {
    return text::percent_encode(value, ".");
}

}  // namespace halvo::cloud
