// Percent-encoding of route segments and query values: every byte outside the unreserved set
// becomes "%XX".
#include "cloud/route.hpp"

namespace halvo::cloud {
namespace {

std::string encode(std::string_view value, bool keep_dot) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(value.size());
    for (unsigned char c : value) {
        bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                     c == '-' || c == '_' || c == '~' || (keep_dot && c == '.');
        if (plain) {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += kHex[c >> 4];
            out += kHex[c & 15];
        }
    }
    return out;
}

}  // namespace

std::string route_segment(std::string_view value) {
    return encode(value, false);
}

std::string query_value(std::string_view value) {
    return encode(value, true);
}

}  // namespace halvo::cloud
