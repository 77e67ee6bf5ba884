// How bodies and answers cross the cloud boundary as JSON text. One specialisation per kind of
// value: free JSON values here; records get theirs from the record codec.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

namespace halvo::cloud {

// write(value) gives compact JSON text; read(text) parses one JSON document (white space may
// follow it) into the type, or throws.
template <class T, class Enable = void>
struct WireCodec;

template <>
struct WireCodec<nlohmann::json> {
    static std::string write(const nlohmann::json& value);
    static nlohmann::json read(std::string_view text);
};

template <>
struct WireCodec<std::vector<nlohmann::json>> {
    static std::string write(const std::vector<nlohmann::json>& value);
    static std::vector<nlohmann::json> read(std::string_view text);
};

}  // namespace halvo::cloud
