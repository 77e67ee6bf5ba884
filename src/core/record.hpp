// The record codec: a record's fields are declared once (HALVO_RECORD) and its JSON writer, its
// readers (object and array form, from text or from a parsed value) and its row reader follow.
#pragma once

#include <array>
#include <cstdint>
#include <limits>
#include <map>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "core/detail/json_reader.hpp"
#include "core/detail/json_writer.hpp"
#include "core/ids.hpp"
#include "core/timestamp.hpp"

namespace halvo::rec {

template <class T>
struct tag {
    using type = T;
};

// ---- declarations ---------------------------------------------------------------------------

enum FieldFlag : unsigned {
    kDefaulted = 1,   // a missing key (or array element) takes the member's initial value
    kSkipAbsent = 2,  // an absent optional value is left out of the output
    kSkipEmpty = 4,   // an empty list, map or text is left out of the output
    kNoWrite = 8,     // read but never written
    kNoRead = 16,     // written but never read (not counted in the array form)
    kSkipFalse = 32,  // a false (or absent) boolean is left out of the output
};

template <class R, class M>
struct Field {
    std::string_view key;
    M R::*member;
    unsigned flags = 0;
    std::string_view column_name{};  // the row column when it differs from the key

    constexpr Field dflt() const { return with(kDefaulted); }
    constexpr Field skip_absent() const { return with(kSkipAbsent); }
    constexpr Field skip_empty() const { return with(kSkipEmpty); }
    constexpr Field skip_false() const { return with(kSkipFalse); }
    constexpr Field no_write() const { return with(kNoWrite); }
    constexpr Field no_read() const { return with(kNoRead); }
    // Read from rows under this column name while JSON keeps `key`.
    constexpr Field column(std::string_view name) const {
        Field copy = *this;
        copy.column_name = name;
        return copy;
    }
    constexpr std::string_view row_column() const {
        return column_name.empty() ? key : column_name;
    }
    constexpr Field with(unsigned f) const {
        Field copy = *this;
        copy.flags |= f;
        return copy;
    }
};

template <class R, class M>
constexpr Field<R, M> field(std::string_view key, M R::*member) {
    return {key, member, 0, {}};
}

template <class R, class... Fs>
struct RecordDef {
    std::string_view name;     // "GThreadRef", or "InstallTarget::Project" for an enum value
    std::string_view wording;  // "struct" or "struct variant"
    bool strict;               // unknown keys refused
    std::tuple<Fs...> fields;
};

template <class R, class... Fs>
constexpr RecordDef<R, Fs...> record(std::string_view name, Fs... fs) {
    return {name, "struct", false, {fs...}};
}
template <class R, class... Fs>
constexpr RecordDef<R, Fs...> strict_record(std::string_view name, Fs... fs) {
    return {name, "struct", true, {fs...}};
}
template <class R, class... Fs>
constexpr RecordDef<R, Fs...> variant_record(std::string_view name, Fs... fs) {
    return {name, "struct variant", false, {fs...}};
}

template <class E, std::size_t N>
struct EnumDef {
    std::string_view name;
    std::array<std::pair<E, std::string_view>, N> values;
};
template <class E, class... P>
constexpr EnumDef<E, sizeof...(P)> enum_def(std::string_view name, P... values) {
    return {name, {values...}};
}

// An internally tagged enumeration: a struct whose `value` is a std::variant of records.
template <std::size_t N>
struct TaggedDef {
    std::string_view name;
    std::string_view tag;
    std::array<std::string_view, N> names;  // in the variant's order
};
template <class... S>
constexpr TaggedDef<sizeof...(S)> tagged_def(std::string_view name, std::string_view tag_key,
                                             S... names) {
    return {name, tag_key, {std::string_view(names)...}};
}

// An untagged enumeration: a struct whose `value` is a std::variant of forms tried in order.
struct UntaggedDef {
    std::string_view name;
};

}  // namespace halvo::rec

// Declares the fields of a record; written in the record's own namespace, after the struct.
#define HALVO_RECORD(Type, ...)                                                 \
    [[maybe_unused]] constexpr auto halvo_record_def(::halvo::rec::tag<Type>) { \
        using R = Type;                                                         \
        return ::halvo::rec::record<R>(#Type __VA_OPT__(, ) __VA_ARGS__);       \
    }
// A record whose unknown keys fail the read.
#define HALVO_STRICT_RECORD(Type, ...)                                           \
    [[maybe_unused]] constexpr auto halvo_record_def(::halvo::rec::tag<Type>) {  \
        using R = Type;                                                          \
        return ::halvo::rec::strict_record<R>(#Type __VA_OPT__(, ) __VA_ARGS__); \
    }
// The record of one value of an internally tagged enumeration, named "Enum::Value".
#define HALVO_VARIANT_RECORD(Type, Name, ...)                                    \
    [[maybe_unused]] constexpr auto halvo_record_def(::halvo::rec::tag<Type>) {  \
        using R = Type;                                                          \
        return ::halvo::rec::variant_record<R>(Name __VA_OPT__(, ) __VA_ARGS__); \
    }
#define HALVO_F(key, member) ::halvo::rec::field(key, &R::member)
// An enumeration without data: HALVO_ENUM(Role, HALVO_V(Role::member, "member"), ...).
#define HALVO_ENUM(Type, ...)                                                 \
    [[maybe_unused]] constexpr auto halvo_enum_def(::halvo::rec::tag<Type>) { \
        using E = Type;                                                       \
        return ::halvo::rec::enum_def<E>(#Type, __VA_ARGS__);                 \
    }
#define HALVO_V(value, name) std::pair<E, std::string_view>(value, name)
#define HALVO_TAGGED(Type, TagKey, ...)                                         \
    [[maybe_unused]] constexpr auto halvo_tagged_def(::halvo::rec::tag<Type>) { \
        return ::halvo::rec::tagged_def(#Type, TagKey, __VA_ARGS__);            \
    }
#define HALVO_UNTAGGED(Type)                                                 \
    [[maybe_unused]] constexpr ::halvo::rec::UntaggedDef halvo_untagged_def( \
        ::halvo::rec::tag<Type>) {                                           \
        return {#Type};                                                      \
    }

#include "core/detail/record_codec.hpp"

namespace halvo::rec {

// ---- the operations -------------------------------------------------------------------------

// Compact JSON text, keys in declared order.
template <class T>
std::string write(const T& v) {
    detail::Writer w(false);
    detail::write_to(w, v);
    return w.take();
}
// The pretty form for files the system keeps for itself.
template <class T>
std::string write_pretty(const T& v) {
    detail::Writer w(true);
    detail::write_to(w, v);
    return w.take();
}
// A parsed JSON value (its objects' keys then sorted by their bytes).
template <class T>
void to_value(const T& v, nlohmann::json& out) {
    detail::parse_free(write(v), out);
}

// Reads one value from JSON text (white space only around it); throws halvo::Error with the
// reader's text and its position.
template <class T>
T read(std::string_view text) {
    detail::Reader r(text, false);
    T out{};
    try {
        detail::read_into(r, out);
        r.finish();
    } catch (detail::RawError& e) {
        detail::throw_error(r, e);
    }
    return out;
}

// Reads from an already parsed value (command arguments, values carried as free JSON).
template <class T>
T read_value(const nlohmann::json& value) {
    const std::string text = detail::dump_free(value);
    detail::Reader r(text, true);
    T out{};
    try {
        detail::read_into(r, out);
    } catch (detail::RawError& e) {
        detail::throw_error(r, e);
    }
    return out;
}

}  // namespace halvo::rec
