// Reading one named argument from a call's JSON payload and converting it to the argument types
// that commands share (`json_field`), with the failure texts of the conversions.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "core/ids.hpp"
#include "dispatch/call.hpp"

namespace halvo::dispatch {

// The scope of a change to one occurrence of a recurring calendar event ("this", "following",
// "all").
enum class EditScope { this_occurrence, following, all };
const char* to_string(EditScope s);

using JsonMap = std::map<std::string, nlohmann::json>;

// The reader's description of a value of the wrong kind: "invalid type: integer `5`, expected a
// string".
std::string type_mismatch(const nlohmann::json& got, std::string_view expected);
// Why a string is not a UUID (the third placeholder after "UUID parsing failed: ").
std::string uuid_parse_failure(std::string_view text);

template <class T>
struct FieldReader;  // specialised below for each shared argument type

// One argument: absent or null gives no value for an optional type and fails for any other
// (except a JSON value, which accepts null); a value of the wrong shape fails with the conversion
// text naming the key and the command.
template <class T>
T json_field(Call& call, std::string_view key) {
    return FieldReader<T>::read(call, key, call.find(key));
}

namespace detail {
template <class T>
struct Convert;  // value -> T or throws via call.fail_conversion; the value is never null here
}

template <class T>
struct FieldReader {
    static T read(Call& call, std::string_view key, const nlohmann::json* v) {
        if (!v) call.fail_missing(key);
        return detail::Convert<T>::from(call, key, *v);
    }
};

template <class T>
struct FieldReader<std::optional<T>> {
    static std::optional<T> read(Call& call, std::string_view key, const nlohmann::json* v) {
        if (!v || v->is_null()) return std::nullopt;
        return detail::Convert<T>::from(call, key, *v);
    }
};

namespace detail {

template <>
struct Convert<std::string> {
    static std::string from(Call& c, std::string_view key, const nlohmann::json& v) {
        if (!v.is_string()) c.fail_conversion(key, type_mismatch(v, "a string"));
        return v.get_ref<const std::string&>();
    }
};

template <>
struct Convert<bool> {
    static bool from(Call& c, std::string_view key, const nlohmann::json& v) {
        if (!v.is_boolean()) c.fail_conversion(key, type_mismatch(v, "a boolean"));
        return v.get<bool>();
    }
};

std::int64_t integer_in(Call& c, std::string_view key, const nlohmann::json& v, std::int64_t lo,
                        std::int64_t hi, std::string_view expected);
std::uint64_t unsigned_in(Call& c, std::string_view key, const nlohmann::json& v, std::uint64_t hi,
                          std::string_view expected);

template <>
struct Convert<std::int32_t> {
    static std::int32_t from(Call& c, std::string_view key, const nlohmann::json& v) {
        return static_cast<std::int32_t>(integer_in(c, key, v, INT32_MIN, INT32_MAX, "i32"));
    }
};
template <>
struct Convert<std::int64_t> {
    static std::int64_t from(Call& c, std::string_view key, const nlohmann::json& v) {
        return integer_in(c, key, v, INT64_MIN, INT64_MAX, "i64");
    }
};
template <>
struct Convert<std::uint32_t> {
    static std::uint32_t from(Call& c, std::string_view key, const nlohmann::json& v) {
        return static_cast<std::uint32_t>(unsigned_in(c, key, v, UINT32_MAX, "u32"));
    }
};
template <>
struct Convert<std::uint64_t> {
    static std::uint64_t from(Call& c, std::string_view key, const nlohmann::json& v) {
        return unsigned_in(c, key, v, UINT64_MAX, "u64");
    }
};
template <>
struct Convert<double> {
    static double from(Call& c, std::string_view key, const nlohmann::json& v) {
        if (!v.is_number()) c.fail_conversion(key, type_mismatch(v, "f64"));
        return v.get<double>();
    }
};

template <>
struct Convert<Uuid> {
    static Uuid from(Call& c, std::string_view key, const nlohmann::json& v);
};

template <>
struct Convert<EditScope> {
    static EditScope from(Call& c, std::string_view key, const nlohmann::json& v);
};

template <>
struct Convert<JsonMap> {
    static JsonMap from(Call& c, std::string_view key, const nlohmann::json& v);
};

// A list of texts: every element must be a string.
template <>
struct Convert<std::vector<std::string>> {
    static std::vector<std::string> from(Call& c, std::string_view key, const nlohmann::json& v);
};

}  // namespace detail

// Any JSON value, kept unchanged; null is a value here, only absence fails.
template <>
struct FieldReader<nlohmann::json> {
    static nlohmann::json read(Call& call, std::string_view key, const nlohmann::json* v) {
        if (!v) call.fail_missing(key);
        return *v;
    }
};

}  // namespace halvo::dispatch
