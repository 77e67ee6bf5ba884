// Rows read by column name into records: a small row interface that a database result row
// implements (text form of each column), and read_row<T> derived from the record's declaration.
#pragma once

#include <charconv>
#include <string>
#include <string_view>

#include "core/error.hpp"
#include "core/record.hpp"

namespace halvo::rec {

// One result row. Columns are found by name; values are in the database's text form.
class Row {
  public:
    virtual ~Row() = default;
    // The index of the named column, or -1 when the row has none.
    virtual int column_index(std::string_view name) const = 0;
    virtual bool is_null(int column) const = 0;
    virtual std::string_view text(int column) const = 0;
};

namespace detail {

[[noreturn]] void row_decode_error(std::string_view column, std::string_view reason);
bool row_bool(std::string_view text, bool& out);
bool row_bytes(std::string_view text, std::vector<std::uint8_t>& out);
// Splits a one-dimensional array literal ({a,"b c",NULL}) into its elements; false when malformed.
bool row_array(std::string_view text, std::vector<std::optional<std::string>>& out);

template <class T>
void row_scalar(std::string_view column, std::string_view text, T& out);

template <class T>
void row_parse_json(std::string_view column, std::string_view text, T& out) {
    try {
        out = read<T>(text);
    } catch (const Error& e) {
        row_decode_error(column, e.what());
    }
}

template <class T>
void row_scalar(std::string_view column, std::string_view text, T& out) {
    if constexpr (std::is_same_v<T, std::string>) {
        out.assign(text);
    } else if constexpr (std::is_same_v<T, bool>) {
        if (!row_bool(text, out)) row_decode_error(column, "invalid boolean");
    } else if constexpr (std::is_integral_v<T>) {
        auto r = std::from_chars(text.data(), text.data() + text.size(), out);
        if (r.ec != std::errc() || r.ptr != text.data() + text.size())
            row_decode_error(column, "invalid integer");
    } else if constexpr (std::is_floating_point_v<T>) {
        if (text == "NaN") {
            out = std::numeric_limits<T>::quiet_NaN();
        } else if (text == "Infinity" || text == "-Infinity") {
            out = (text[0] == '-' ? -1 : 1) * std::numeric_limits<T>::infinity();
        } else {
            auto r = std::from_chars(text.data(), text.data() + text.size(), out);
            if (r.ec != std::errc() || r.ptr != text.data() + text.size())
                row_decode_error(column, "invalid number");
        }
    } else if constexpr (std::is_same_v<T, Timestamp>) {
        const auto parsed = parse_rfc3339(text);
        if (const auto* err = std::get_if<std::string>(&parsed)) row_decode_error(column, *err);
        out = std::get<Timestamp>(parsed);
    } else if constexpr (std::is_same_v<T, OffsetTimestamp>) {
        row_scalar(column, text, out.value);
    } else if constexpr (std::is_same_v<T, Uuid>) {
        const auto u = Uuid::parse(text);
        if (!u) row_decode_error(column, uuid_error(text));
        out = *u;
    } else if constexpr (std::is_same_v<T, std::vector<std::uint8_t>>) {
        if (!row_bytes(text, out)) row_decode_error(column, "invalid bytea");
    } else if constexpr (is_vector<T>::value &&
                         (std::is_same_v<typename T::value_type, std::string> ||
                          std::is_arithmetic_v<typename T::value_type> ||
                          UnitEnum<typename T::value_type>)) {
        // An array column ({a,b}), or a json column holding a JSON array.
        if (text.empty() || text.front() != '{') return row_parse_json(column, text, out);
        std::vector<std::optional<std::string>> parts;
        if (!row_array(text, parts)) row_decode_error(column, "invalid array");
        out.clear();
        for (const auto& p : parts) {
            if (!p) row_decode_error(column, "unexpected null in array");
            row_scalar(column, *p, out.emplace_back());
        }
    } else if constexpr (UnitEnum<T>) {
        constexpr auto def = halvo_enum_def(tag<T>{});
        for (const auto& [value, name] : def.values)
            if (name == text) {
                out = value;
                return;
            }
        row_decode_error(column, "unknown variant `" + std::string(text) + "`");
    } else {
        // json and jsonb columns holding records, lists, maps and free values.
        row_parse_json(column, text, out);
    }
}

}  // namespace detail

// Reads a row type by column name (its keys are the snake_case column names); columns the type
// does not name are ignored, and a missing column of a defaulted field gives the default.
template <class T>
T read_row(const Row& row) {
    constexpr auto def = halvo_record_def(tag<T>{});
    T out{};
    std::apply(
        [&](const auto&... f) {
            (
                [&] {
                    if (f.flags & kNoRead) return;
                    const std::string_view name = f.row_column();
                    const int col = row.column_index(name);
                    // A defaulted field keeps its default when the query did not select it.
                    if (col < 0 && (f.flags & kDefaulted)) return;
                    if (col < 0) throw Error("no column found for name: " + std::string(name));
                    auto& m = out.*(f.member);
                    using M = std::remove_cvref_t<decltype(m)>;
                    if (row.is_null(col)) {
                        if constexpr (is_optional<M>::value) {
                            m.reset();
                            return;
                        }
                        detail::row_decode_error(name,
                                                 "unexpected null; try decoding as an `Option`");
                    }
                    if constexpr (is_optional<M>::value)
                        detail::row_scalar(name, row.text(col), m.emplace());
                    else
                        detail::row_scalar(name, row.text(col), m);
                }(),
                ...);
        },
        def.fields);
    return out;
}

}  // namespace halvo::rec
