// Helpers of the record families' golden tests: the reader's error text of a read, as a string.
#pragma once

#include <string>
#include <string_view>

#include "core/error.hpp"
#include "core/record.hpp"

namespace halvo::records::testing {

template <class T>
std::string read_error(std::string_view text) {
    try {
        rec::read<T>(text);
    } catch (const Error& e) {
        return e.what();
    }
    return "no error";
}

}  // namespace halvo::records::testing
