// The record codec's machinery: type traits, and the writers and readers that the operations of
// core/record.hpp derive from a record's declaration. Included by core/record.hpp only.
#pragma once

namespace halvo::rec {

template <class T>
concept Record = requires {
    halvo_record_def(tag<T>{});
};
template <class T>
concept UnitEnum = requires {
    halvo_enum_def(tag<T>{});
};
template <class T>
concept Tagged = requires {
    halvo_tagged_def(tag<T>{});
};
template <class T>
concept Untagged = requires {
    halvo_untagged_def(tag<T>{});
};

template <class T>
struct is_optional : std::false_type {};
template <class U>
struct is_optional<std::optional<U>> : std::true_type {};
// Three-state: key missing (outer empty), null (inner empty), or a value.
template <class T>
struct is_tristate : std::false_type {};
template <class U>
struct is_tristate<std::optional<std::optional<U>>> : std::true_type {};
template <class T>
struct is_vector : std::false_type {};
template <class U>
struct is_vector<std::vector<U>> : std::true_type {};
template <class T>
struct is_map : std::false_type {};
template <class U>
struct is_map<std::map<std::string, U>> : std::true_type {};

namespace detail {

// Free JSON values (nlohmann), kept out of this header.
void read_free(Reader& r, nlohmann::json& out);
void write_free(Writer& w, const nlohmann::json& v);
std::string dump_free(const nlohmann::json& v);
void parse_free(std::string_view text, nlohmann::json& out);
std::string uuid_error(std::string_view text);
[[noreturn]] void throw_error(const Reader& r, const RawError& e);
std::string one_of(const std::string_view* names, std::size_t n);

template <class I>
constexpr std::string_view int_name() {
    if constexpr (std::is_same_v<I, std::int8_t>)
        return "i8";
    else if constexpr (std::is_same_v<I, std::int16_t>)
        return "i16";
    else if constexpr (std::is_same_v<I, std::int32_t>)
        return "i32";
    else if constexpr (std::is_same_v<I, std::int64_t>)
        return "i64";
    else if constexpr (std::is_same_v<I, std::uint8_t>)
        return "u8";
    else if constexpr (std::is_same_v<I, std::uint16_t>)
        return "u16";
    else if constexpr (std::is_same_v<I, std::uint32_t>)
        return "u32";
    else
        return "u64";
}

template <class T>
void read_into(Reader& r, T& out);
template <class T>
void write_to(Writer& w, const T& v);

template <class T>
std::string length_expectation() {
    constexpr auto def = halvo_record_def(tag<T>{});
    std::size_t n = 0;
    std::apply([&](const auto&... f) { ((n += (f.flags & kNoRead) ? 0 : 1), ...); }, def.fields);
    return std::string(def.wording) + " " + std::string(def.name) + " with " + std::to_string(n) +
           (n == 1 ? " element" : " elements");
}

template <class T, std::size_t I>
constexpr bool field_may_be_missing_in_array() {
    constexpr auto def = halvo_record_def(tag<T>{});
    constexpr auto f = std::get<I>(def.fields);
    using M = std::remove_reference_t<decltype(std::declval<T&>().*(f.member))>;
    return (f.flags & kDefaulted) || is_tristate<M>::value;
}

template <class T, std::size_t I>
constexpr bool field_may_be_missing_in_object() {
    constexpr auto def = halvo_record_def(tag<T>{});
    constexpr auto f = std::get<I>(def.fields);
    using M = std::remove_reference_t<decltype(std::declval<T&>().*(f.member))>;
    return (f.flags & kDefaulted) || is_optional<M>::value;
}

template <class T, std::size_t I>
void read_field(Reader& r, T& out) {
    constexpr auto def = halvo_record_def(tag<T>{});
    constexpr auto f = std::get<I>(def.fields);
    auto& m = out.*(f.member);
    using M = std::remove_reference_t<decltype(m)>;
    if constexpr (is_tristate<M>::value) {
        if (r.peek() == 'n') {
            r.bump();
            r.literal("ull");
            m.emplace(std::nullopt);
        } else {
            read_into(r, m.emplace().emplace());
        }
    } else {
        read_into(r, m);
    }
}

template <class T, std::size_t... I>
int find_field([[maybe_unused]] std::string_view key, std::index_sequence<I...>) {
    [[maybe_unused]] constexpr auto def = halvo_record_def(tag<T>{});
    int found = -1;
    (void)((!(std::get<I>(def.fields).flags & kNoRead) && std::get<I>(def.fields).key == key
                ? (found = static_cast<int>(I), true)
                : false) ||
           ...);
    return found;
}

template <class T, std::size_t... I>
void read_field_at(Reader& r, T& out, int idx, std::index_sequence<I...>) {
    (void)((static_cast<int>(I) == idx ? (read_field<T, I>(r, out), true) : false) || ...);
}

template <class T>
[[noreturn]] void unknown_field(std::string_view key) {
    constexpr auto def = halvo_record_def(tag<T>{});
    std::vector<std::string_view> keys;
    std::apply(
        [&](const auto&... f) { ((f.flags & kNoRead ? void() : keys.push_back(f.key)), ...); },
        def.fields);
    std::string msg = "unknown field `" + std::string(key) + "`, ";
    msg += keys.empty() ? "there are no fields" : "expected " + one_of(keys.data(), keys.size());
    Reader::custom(std::move(msg));
}

// The object form; `skip_key` is the tag of an enclosing internally tagged enumeration.
template <class T>
void read_record_object(Reader& r, T& out, std::string_view skip_key) {
    constexpr auto def = halvo_record_def(tag<T>{});
    constexpr std::size_t N = std::tuple_size_v<decltype(def.fields)>;
    static_assert(N <= 64, "records hold at most 64 fields");
    using Seq = std::make_index_sequence<N>;
    r.enter();
    std::uint64_t seen = 0;
    bool first = true;
    std::string_view key;
    bool tag_seen = false;
    try {
        while (r.next_key(first, key)) {
            const int idx = find_field<T>(key, Seq{});
            if (idx < 0) {
                if (!skip_key.empty() && key == skip_key && !tag_seen) {
                    tag_seen = true;
                } else if (def.strict) {
                    unknown_field<T>(key);
                }
                r.colon();
                r.skip_value();
                continue;
            }
            const std::uint64_t bit = std::uint64_t{1} << idx;
            if (seen & bit) {
                Reader::custom("duplicate field `" + std::string(key) + "`");
            }
            seen |= bit;
            r.colon();
            read_field_at(r, out, idx, Seq{});
        }
        r.bump();
        r.leave();
    } catch (RawError& e) {
        r.place(e, '}');
        throw;
    }
    [&]<std::size_t... I>(std::index_sequence<I...>) {
        (void)((!(std::get<I>(def.fields).flags & kNoRead) && !(seen & (std::uint64_t{1} << I)) &&
                        !field_may_be_missing_in_object<T, I>()
                    ? (r.fixed("missing field `" + std::string(std::get<I>(def.fields).key) + "`"),
                       true)
                    : false) ||
               ...);
    }
    (Seq{});
}

// The array form after its '[' (and, for a tagged value, after the tag element).
template <class T>
void read_record_array_body(Reader& r, T& out, bool first, std::size_t already) {
    constexpr auto def = halvo_record_def(tag<T>{});
    constexpr std::size_t N = std::tuple_size_v<decltype(def.fields)>;
    std::size_t n = 0;
    bool ran_out = false;
    try {
        [&]<std::size_t... I>(std::index_sequence<I...>) {
            (
                [&] {
                    if constexpr (!(std::get<I>(def.fields).flags & kNoRead)) {
                        if (!ran_out && r.next_element(first)) {
                            read_field<T, I>(r, out);
                            ++n;
                        } else {
                            ran_out = true;
                            if constexpr (!field_may_be_missing_in_array<T, I>()) {
                                Reader::custom("invalid length " + std::to_string(n + already) +
                                               ", expected " + length_expectation<T>());
                            }
                        }
                    }
                }(),
                ...);
        }
        (std::make_index_sequence<N>{});
        if (ran_out) {
            r.bump();
        } else if (r.value_mode()) {
            std::size_t extra = 0;
            while (r.next_element(first)) {
                r.skip_value();
                ++extra;
            }
            r.bump();
            if (extra)
                Reader::custom("invalid length " + std::to_string(n + already + extra) +
                               ", expected fewer elements in array");
        } else {
            r.end_seq();
        }
        r.leave();
    } catch (RawError& e) {
        r.place(e, ']');
        throw;
    }
}

template <class T>
void read_record(Reader& r, T& out, std::string_view skip_key = {}) {
    constexpr auto def = halvo_record_def(tag<T>{});
    const int c = r.peek();
    if (c == '{') return read_record_object(r, out, skip_key);
    if (c == '[') {
        r.enter();
        return read_record_array_body(r, out, true, 0);
    }
    r.invalid_type(std::string(def.wording) + " " + std::string(def.name));
}

template <class T>
void write_record(Writer& w, const T& v, std::string_view tag_key = {},
                  std::string_view tag_value = {}) {
    constexpr auto def = halvo_record_def(tag<T>{});
    w.begin('{');
    bool first = true;
    if (!tag_key.empty()) {
        w.key(tag_key, first);
        w.string(tag_value);
    }
    std::apply(
        [&](const auto&... f) {
            (
                [&] {
                    if (f.flags & kNoWrite) return;
                    const auto& m = v.*(f.member);
                    using M = std::remove_cvref_t<decltype(m)>;
                    if constexpr (is_tristate<M>::value) {
                        if (!m) return;
                        w.key(f.key, first);
                        if (*m)
                            write_to(w, **m);
                        else
                            w.null();
                        return;
                    } else {
                        if constexpr (is_optional<M>::value) {
                            if ((f.flags & kSkipAbsent) && !m) return;
                        }
                        if constexpr (requires { m.empty(); }) {
                            if ((f.flags & kSkipEmpty) && m.empty()) return;
                        }
                        if constexpr (std::is_same_v<M, bool>) {
                            if ((f.flags & kSkipFalse) && !m) return;
                        } else if constexpr (std::is_same_v<M, std::optional<bool>>) {
                            if ((f.flags & kSkipFalse) && !m.value_or(false)) return;
                        }
                        w.key(f.key, first);
                        write_to(w, m);
                    }
                }(),
                ...);
        },
        def.fields);
    w.end('}', first);
}

// The map form of an enumeration value without data: {"name": null}. A parsed map must hold
// exactly one key; in text, anything after the one key fails where it stands.
template <class T>
void read_enum_map(Reader& r, T& out) {
    constexpr auto def = halvo_enum_def(tag<T>{});
    r.enter();
    bool first = true;
    std::string_view key;
    if (r.value_mode()) {
        const char* start = r.pos();
        std::size_t keys = 0;
        while (r.next_key(first, key)) {
            r.colon();
            r.skip_value();
            ++keys;
        }
        if (keys != 1) Reader::custom("invalid value: map, expected map with a single key");
        r.set_pos(start);
        first = true;
    }
    if (!r.next_key(first, key)) r.error_peek("expected value");
    bool found = false;
    for (const auto& [value, name] : def.values)
        if (name == key) {
            out = value;
            found = true;
            break;
        }
    if (!found) {
        std::array<std::string_view, def.values.size()> names{};
        for (std::size_t i = 0; i < names.size(); ++i) names[i] = def.values[i].second;
        r.fixed("unknown variant `" + std::string(key) + "`, expected " +
                one_of(names.data(), names.size()));
    }
    r.colon();
    if (r.peek() != 'n') r.invalid_type("unit");
    r.bump();
    r.literal("ull");
    const int c = r.peek();
    if (c != '}') r.error_here(c < 0 ? "EOF while parsing an object" : "expected value");
    r.bump();
    r.leave();
}

template <class T>
void read_enum(Reader& r, T& out) {
    constexpr auto def = halvo_enum_def(tag<T>{});
    const int c = r.peek();
    if (c == '{') return read_enum_map(r, out);
    if (c == '"') {
        r.bump();
        const std::string_view s = r.string_view_body();
        for (const auto& [value, name] : def.values)
            if (name == s) {
                out = value;
                return;
            }
        std::array<std::string_view, def.values.size()> names{};
        for (std::size_t i = 0; i < names.size(); ++i) names[i] = def.values[i].second;
        Reader::custom("unknown variant `" + std::string(s) + "`, expected " +
                       one_of(names.data(), names.size()));
    }
    if (c < 0) r.error_peek("EOF while parsing a value");
    if (r.value_mode()) r.invalid_type("string or map");
    r.error_peek("expected value");
}

template <class T>
std::string_view enum_name(const T& v) {
    constexpr auto def = halvo_enum_def(tag<T>{});
    for (const auto& [value, name] : def.values)
        if (value == v) return name;
    return {};
}

template <std::size_t N>
int read_variant_name(Reader& r, const TaggedDef<N>& def) {
    if (r.peek() != '"') r.invalid_type("variant identifier");
    r.bump();
    const std::string_view s = r.string_view_body();
    for (std::size_t i = 0; i < N; ++i)
        if (def.names[i] == s) return static_cast<int>(i);
    r.fixed("unknown variant `" + std::string(s) + "`, expected " + one_of(def.names.data(), N));
}

template <class T>
void read_tagged(Reader& r, T& out) {
    constexpr auto def = halvo_tagged_def(tag<T>{});
    using V = decltype(out.value);
    constexpr std::size_t N = std::variant_size_v<V>;
    const int c = r.peek();
    auto emplace_read = [&](int which, auto&& body) {
        [&]<std::size_t... I>(std::index_sequence<I...>) {
            (void)((static_cast<int>(I) == which ? (body(out.value.template emplace<I>()), true)
                                                 : false) ||
                   ...);
        }
        (std::make_index_sequence<N>{});
    };
    if (c == '{') {
        const char* start = r.pos();
        const int depth = r.depth();
        int which = -1;
        r.enter();
        bool first = true;
        std::string_view key;
        try {
            while (r.next_key(first, key)) {
                if (key == def.tag) {
                    if (which >= 0)
                        Reader::custom("duplicate field `" + std::string(def.tag) + "`");
                    r.colon();
                    which = read_variant_name(r, def);
                } else {
                    r.colon();
                    r.skip_value();
                }
            }
            r.bump();
            r.leave();
        } catch (RawError& e) {
            r.place(e, '}');
            throw;
        }
        if (which < 0) r.fixed("missing field `" + std::string(def.tag) + "`");
        const char* end = r.pos();
        r.set_pos(start);
        try {
            emplace_read(which, [&](auto& alt) { read_record_object(r, alt, def.tag); });
        } catch (RawError& e) {
            // Like the rest of a buffered value, placed by the enclosing container.
            r.set_pos(end);
            r.set_depth(depth);
            e.positioned = false;
            throw;
        }
        return;
    }
    if (c == '[') {
        r.enter();
        bool first = true;
        int which = -1;
        try {
            if (!r.next_element(first))
                Reader::custom("missing field `" + std::string(def.tag) + "`");
            which = read_variant_name(r, def);
        } catch (RawError& e) {
            r.place(e, ']');
            throw;
        }
        emplace_read(which, [&](auto& alt) { read_record_array_body(r, alt, false, 1); });
        return;
    }
    r.invalid_type("internally tagged enum " + std::string(def.name));
}

template <class T>
void read_untagged(Reader& r, T& out) {
    constexpr auto def = halvo_untagged_def(tag<T>{});
    using V = decltype(out.value);
    const char* start = r.pos();
    const int depth = r.depth();
    r.skip_value();
    const char* end = r.pos();
    bool done = false;
    [&]<std::size_t... I>(std::index_sequence<I...>) {
        (
            [&] {
                if (done) return;
                r.set_pos(start);
                r.set_depth(depth);
                try {
                    V candidate{std::in_place_index<I>};
                    read_into(r, std::get<I>(candidate));
                    out.value = std::move(candidate);
                    done = true;
                } catch (RawError&) {
                }
            }(),
            ...);
    }
    (std::make_index_sequence<std::variant_size_v<V>>{});
    r.set_pos(end);
    r.set_depth(depth);
    if (!done)
        Reader::custom("data did not match any variant of untagged enum " + std::string(def.name));
}

template <class T>
void read_into(Reader& r, T& out) {
    if constexpr (std::is_same_v<T, std::string>) {
        if (r.peek() != '"') r.invalid_type("a string");
        r.bump();
        out.clear();
        r.string_body(out);
    } else if constexpr (std::is_same_v<T, bool>) {
        const int c = r.peek();
        if (c == 't') {
            r.bump();
            r.literal("rue");
            out = true;
        } else if (c == 'f') {
            r.bump();
            r.literal("alse");
            out = false;
        } else {
            r.invalid_type("a boolean");
        }
    } else if constexpr (std::is_integral_v<T>) {
        const int c = r.peek();
        if (c != '-' && (c < '0' || c > '9')) r.invalid_type(int_name<T>());
        const Number n = r.number();
        if (n.kind == Number::U64) {
            if (n.u <= static_cast<std::uint64_t>(std::numeric_limits<T>::max())) {
                out = static_cast<T>(n.u);
                return;
            }
        } else if (n.kind == Number::I64) {
            if constexpr (std::is_signed_v<T>) {
                if (n.i >= static_cast<std::int64_t>(std::numeric_limits<T>::min())) {
                    out = static_cast<T>(n.i);
                    return;
                }
            }
        } else {
            r.fixed("invalid type: " + describe_number(n) + ", expected " +
                    std::string(int_name<T>()));
        }
        r.fixed("invalid value: " + describe_number(n) + ", expected " +
                std::string(int_name<T>()));
    } else if constexpr (std::is_floating_point_v<T>) {
        const int c = r.peek();
        if (c != '-' && (c < '0' || c > '9'))
            r.invalid_type(std::is_same_v<T, float> ? "f32" : "f64");
        const Number n = r.number();
        out = static_cast<T>(n.kind == Number::U64   ? static_cast<double>(n.u)
                             : n.kind == Number::I64 ? static_cast<double>(n.i)
                                                     : n.f);
    } else if constexpr (is_optional<T>::value) {
        if (r.peek() == 'n') {
            r.bump();
            r.literal("ull");
            out.reset();
        } else {
            read_into(r, out.emplace());
        }
    } else if constexpr (is_vector<T>::value) {
        if (r.peek() != '[') r.invalid_type("a sequence");
        r.enter();
        out.clear();
        bool first = true;
        try {
            while (r.next_element(first)) read_into(r, out.emplace_back());
            r.bump();
        } catch (RawError& e) {
            r.place(e, ']');
            throw;
        }
        r.leave();
    } else if constexpr (is_map<T>::value) {
        if (r.peek() != '{') r.invalid_type("a map");
        r.enter();
        out.clear();
        bool first = true;
        std::string_view key;
        try {
            while (r.next_key(first, key)) {
                auto& slot = out[std::string(key)];
                r.colon();
                read_into(r, slot);
            }
            r.bump();
        } catch (RawError& e) {
            r.place(e, '}');
            throw;
        }
        r.leave();
    } else if constexpr (std::is_same_v<T, nlohmann::json>) {
        read_free(r, out);
    } else if constexpr (std::is_same_v<T, Timestamp>) {
        if (r.peek() != '"') r.invalid_type("an RFC 3339 formatted date and time string");
        r.bump();
        const auto parsed = parse_rfc3339(r.string_view_body());
        if (const auto* err = std::get_if<std::string>(&parsed)) r.fixed(*err);
        out = std::get<Timestamp>(parsed);
    } else if constexpr (std::is_same_v<T, OffsetTimestamp>) {
        read_into(r, out.value);
    } else if constexpr (std::is_same_v<T, Uuid>) {
        if (r.peek() != '"') r.invalid_type("a UUID string");
        r.bump();
        const std::string_view s = r.string_view_body();
        const auto u = Uuid::parse(s);
        if (!u) r.fixed("UUID parsing failed: " + uuid_error(s));
        out = *u;
    } else if constexpr (Record<T>) {
        // A record read as a member starts from its own type's defaults, not from the initial
        // value the enclosing record gives that member (which applies only when it is missing).
        out = T{};
        read_record(r, out);
    } else if constexpr (UnitEnum<T>) {
        read_enum(r, out);
    } else if constexpr (Tagged<T>) {
        read_tagged(r, out);
    } else if constexpr (Untagged<T>) {
        read_untagged(r, out);
    } else {
        static_assert(sizeof(T) == 0, "no record codec for this type");
    }
}

template <class T>
void write_to(Writer& w, const T& v) {
    if constexpr (std::is_same_v<T, std::string>) {
        w.string(v);
    } else if constexpr (std::is_same_v<T, bool>) {
        w.boolean(v);
    } else if constexpr (std::is_integral_v<T>) {
        w.integer(v);
    } else if constexpr (std::is_same_v<T, float>) {
        w.f32(v);
    } else if constexpr (std::is_same_v<T, double>) {
        w.f64(v);
    } else if constexpr (is_optional<T>::value) {
        if (v)
            write_to(w, *v);
        else
            w.null();
    } else if constexpr (is_vector<T>::value) {
        w.begin('[');
        bool first = true;
        for (const auto& e : v) {
            w.element(first);
            write_to(w, e);
        }
        w.end(']', first);
    } else if constexpr (is_map<T>::value) {
        w.begin('{');
        bool first = true;
        for (const auto& [k, e] : v) {
            w.map_key(k, first);
            write_to(w, e);
        }
        w.end('}', first);
    } else if constexpr (std::is_same_v<T, nlohmann::json>) {
        write_free(w, v);
    } else if constexpr (std::is_same_v<T, Timestamp>) {
        w.raw("\"");
        append_rfc3339(w.out(), v, true);
        w.raw("\"");
    } else if constexpr (std::is_same_v<T, OffsetTimestamp>) {
        w.raw("\"");
        append_rfc3339(w.out(), v.value, false);
        w.raw("\"");
    } else if constexpr (std::is_same_v<T, Uuid>) {
        w.string(v.hyphenated());
    } else if constexpr (Record<T>) {
        write_record(w, v);
    } else if constexpr (UnitEnum<T>) {
        w.string(enum_name(v));
    } else if constexpr (Tagged<T>) {
        constexpr auto def = halvo_tagged_def(tag<T>{});
        std::visit(
            [&](const auto& alt) { write_record(w, alt, def.tag, def.names[v.value.index()]); },
            v.value);
    } else if constexpr (Untagged<T>) {
        std::visit([&](const auto& alt) { write_to(w, alt); }, v.value);
    } else {
        static_assert(sizeof(T) == 0, "no record codec for this type");
    }
}

}  // namespace detail

}  // namespace halvo::rec
