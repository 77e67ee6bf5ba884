// The shared argument conversions and the reader's descriptions of values that do not fit.
#include "dispatch/args.hpp"

#include <cctype>

#include <fmt/format.h>

namespace halvo::dispatch {

const char* to_string(EditScope s) {
    switch (s) {
        case EditScope::this_occurrence:
            return "this";
        case EditScope::following:
            return "following";
        case EditScope::all:
            return "all";
    }
    return "all";
}

namespace {

std::string describe(const nlohmann::json& v) {
    using T = nlohmann::json::value_t;
    switch (v.type()) {
        case T::null:
            return "null";
        case T::boolean:
            return fmt::format("boolean `{}`", v.get<bool>());
        case T::number_integer:
            return fmt::format("integer `{}`", v.get<std::int64_t>());
        case T::number_unsigned:
            return fmt::format("integer `{}`", v.get<std::uint64_t>());
        case T::number_float:
            return fmt::format("floating point `{}`", v.get<double>());
        case T::string:
            return fmt::format(
                "string {}",
                nlohmann::json(v).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
        case T::array:
            return "sequence";
        case T::object:
            return "map";
        default:
            return "value";
    }
}

}  // namespace

std::string type_mismatch(const nlohmann::json& got, std::string_view expected) {
    return fmt::format("invalid type: {}, expected {}", describe(got), expected);
}

std::string uuid_parse_failure(std::string_view text) {
    std::size_t n = text.size();
    if (n != 32 && n != 36 && n != 38 && n != 45)
        return fmt::format("invalid length: expected 32, 36, 38 or 45 characters, found {}", n);
    for (std::size_t i = 0; i < n; ++i) {
        auto c = static_cast<unsigned char>(text[i]);
        bool ok = std::isxdigit(c) || c == '-' || c == '{' || c == '}' || (n == 45 && i < 9);
        if (!ok) {
            if (c < 0x80)
                return fmt::format("invalid character `{}` at position {}", static_cast<char>(c),
                                   i + 1);
            return fmt::format("invalid character at position {}", i + 1);
        }
    }
    return "invalid group layout: expected 8-4-4-4-12 hexadecimal digits";
}

namespace detail {

std::int64_t integer_in(Call& c, std::string_view key, const nlohmann::json& v, std::int64_t lo,
                        std::int64_t hi, std::string_view expected) {
    if (v.is_number_unsigned()) {
        auto u = v.get<std::uint64_t>();
        if (u > static_cast<std::uint64_t>(hi))
            c.fail_conversion(key,
                              fmt::format("invalid value: integer `{}`, expected {}", u, expected));
        return static_cast<std::int64_t>(u);
    }
    if (v.is_number_integer()) {
        auto i = v.get<std::int64_t>();
        if (i < lo || i > hi)
            c.fail_conversion(key,
                              fmt::format("invalid value: integer `{}`, expected {}", i, expected));
        return i;
    }
    c.fail_conversion(key, type_mismatch(v, expected));
}

std::uint64_t unsigned_in(Call& c, std::string_view key, const nlohmann::json& v, std::uint64_t hi,
                          std::string_view expected) {
    if (v.is_number_unsigned()) {
        auto u = v.get<std::uint64_t>();
        if (u > hi)
            c.fail_conversion(key,
                              fmt::format("invalid value: integer `{}`, expected {}", u, expected));
        return u;
    }
    if (v.is_number_integer())
        c.fail_conversion(key, fmt::format("invalid value: integer `{}`, expected {}",
                                           v.get<std::int64_t>(), expected));
    c.fail_conversion(key, type_mismatch(v, expected));
}

Uuid Convert<Uuid>::from(Call& c, std::string_view key, const nlohmann::json& v) {
    if (!v.is_string()) c.fail_conversion(key, type_mismatch(v, "UUID"));
    const auto& s = v.get_ref<const std::string&>();
    auto id = Uuid::parse(s);
    if (!id) c.fail_conversion(key, "UUID parsing failed: " + uuid_parse_failure(s));
    return *id;
}

EditScope Convert<EditScope>::from(Call& c, std::string_view key, const nlohmann::json& v) {
    if (!v.is_string()) c.fail_conversion(key, type_mismatch(v, "enum EditScope"));
    const auto& s = v.get_ref<const std::string&>();
    if (s == "this") return EditScope::this_occurrence;
    if (s == "following") return EditScope::following;
    if (s == "all") return EditScope::all;
    c.fail_conversion(
        key, fmt::format("unknown variant `{}`, expected one of `this`, `following`, `all`", s));
}

JsonMap Convert<JsonMap>::from(Call& c, std::string_view key, const nlohmann::json& v) {
    if (!v.is_object()) c.fail_conversion(key, type_mismatch(v, "a map"));
    JsonMap out;
    for (auto it = v.begin(); it != v.end(); ++it) out.emplace(it.key(), it.value());
    return out;
}

std::vector<std::string> Convert<std::vector<std::string>>::from(Call& c, std::string_view key,
                                                                 const nlohmann::json& v) {
    if (!v.is_array()) c.fail_conversion(key, type_mismatch(v, "a sequence"));
    std::vector<std::string> out;
    out.reserve(v.size());
    for (const auto& e : v) {
        if (!e.is_string()) c.fail_conversion(key, type_mismatch(e, "a string"));
        out.push_back(e.get<std::string>());
    }
    return out;
}

}  // namespace detail
}  // namespace halvo::dispatch
