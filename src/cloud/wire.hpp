// How bodies and answers cross the cloud boundary as JSON text: through the record codec, which
// reads and writes records, lists of them and free JSON values alike.
#pragma once

#include <string>
#include <string_view>

#include "core/record.hpp"

namespace halvo::cloud {

// write(value) gives compact JSON text; read(text) reads one JSON document (white space may
// surround it) into the type, or throws the reader's error.
template <class T>
struct WireCodec {
    static std::string write(const T& value) { return rec::write(value); }
    static T read(std::string_view text) { return rec::read<T>(text); }
};

}  // namespace halvo::cloud
