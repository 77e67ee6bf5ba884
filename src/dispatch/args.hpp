// Reading one named argument from a call's JSON payload and converting it with the record codec
// (`json_field`): texts, UUIDs, `EditScope`, numbers, lists, free JSON values, maps and records.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "core/error.hpp"
#include "core/record.hpp"
#include "dispatch/call.hpp"

namespace halvo::dispatch {

// The scope of a change to one occurrence of a recurring calendar event ("this", "following",
// "all").
enum class EditScope { this_occurrence, following, all };
HALVO_ENUM(EditScope, HALVO_V(EditScope::this_occurrence, "this"),
           HALVO_V(EditScope::following, "following"), HALVO_V(EditScope::all, "all"))

using JsonMap = std::map<std::string, nlohmann::json>;

namespace detail {
template <class T>
T convert(Call& call, std::string_view key, const nlohmann::json& v) {
    try {
        return rec::read_value<T>(v);
    } catch (const Error& e) {
        call.fail_conversion(key, e.outermost());
    }
}
}  // namespace detail

template <class T>
struct FieldReader {
    static T read(Call& call, std::string_view key, const nlohmann::json* v) {
        if (!v) call.fail_missing(key);
        return detail::convert<T>(call, key, *v);
    }
};

// Optional: absent and null both give no value.
template <class T>
struct FieldReader<std::optional<T>> {
    static std::optional<T> read(Call& call, std::string_view key, const nlohmann::json* v) {
        if (!v || v->is_null()) return std::nullopt;
        return detail::convert<T>(call, key, *v);
    }
};

// Any JSON value, kept unchanged; null is a value here, only absence fails.
template <>
struct FieldReader<nlohmann::json> {
    static nlohmann::json read(Call& call, std::string_view key, const nlohmann::json* v) {
        if (!v) call.fail_missing(key);
        return *v;
    }
};

// One argument, read in the order the handler asks for them: a raw-body call fails first, then a
// missing required key, then a value that does not convert (the codec's description of why).
template <class T>
T json_field(Call& call, std::string_view key) {
    return FieldReader<T>::read(call, key, call.find(key));
}

}  // namespace halvo::dispatch
