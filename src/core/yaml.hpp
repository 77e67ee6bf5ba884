// The one YAML reader and writer: core-schema scalars (a quoted "true" stays text), duplicate keys
// refused, caps on nesting and alias expansion; codec records read from and written as YAML.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <nlohmann/json_fwd.hpp>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "core/record.hpp"

namespace halvo::yaml {

struct Limits {
    // Mappings and sequences nested this deep are refused ("recursion limit exceeded"), the
    // JSON reader's limit, also when the depth comes from an alias.
    int max_depth = 128;
    // What aliases may add to the document, counted as nodes plus the bytes of their texts and
    // keys; 0 means the larger of 1 MiB and the input's size. Guards against alias bombs.
    std::size_t max_alias_weight = 0;
};

// One node of a read document. An alias shares the node of its anchor.
struct Node {
    enum class Kind : std::uint8_t { Null, Bool, Int, Float, String, Sequence, Mapping };
    Kind kind = Kind::Null;
    bool boolean = false;
    std::string text;    // a scalar's text as written (quotes and escapes resolved)
    std::string number;  // Int and Float: the value as JSON number text (null for .inf and .nan)
    double real = 0;     // Float: the value
    std::vector<std::shared_ptr<const Node>> items;                        // Sequence
    std::vector<std::pair<std::string, std::shared_ptr<const Node>>> map;  // Mapping, in order
    std::size_t weight = 1;  // nodes plus text bytes of the whole subtree, aliases expanded
    int height = 0;          // containers nested in this node, itself included

    bool is_scalar() const { return kind != Kind::Sequence && kind != Kind::Mapping; }
};
using NodePtr = std::shared_ptr<const Node>;

// Reads one document; nothing (a null pointer) for a stream without one (empty, or comments
// only). Throws halvo::Error with the reader's text and " at line <l> column <c>": libyaml's
// syntax errors, "duplicate field `{}`", "recursion limit exceeded", "alias expansion limit
// exceeded", "unknown anchor `{}`", "mapping keys must be scalars" and "more than one YAML
// document".
NodePtr parse(std::string_view text, const Limits& limits = {});

// A document as a free JSON value (a mapping becomes an object with the same keys; an empty
// document is null). Throws like parse. (The page index's "front matter mapping" is this.)
void read_value(std::string_view text, nlohmann::json& out, const Limits& limits = {});

namespace detail {

void append_generic(const Node* n, std::string& out);
void append_key(const std::string& key, std::string& out);
// A scalar's text as a JSON string.
void append_text(const Node& n, std::string& out);
[[noreturn]] void refuse_sequence(std::string_view wording, std::string_view name);
// Block-style YAML of JSON text (record output), keys in the text's order.
std::string json_text_to_yaml(const std::string& json);

template <class T>
void append_typed(const Node* n, std::string& out);

template <class T>
struct is_list : rec::is_vector<T> {};
template <class U>
struct is_list<std::optional<U>> : rec::is_vector<U> {};

template <class T>
void append_record(const Node& n, std::string& out) {
    constexpr auto def = halvo_record_def(rec::tag<T>{});
    out += '{';
    bool first = true;
    for (const auto& entry : n.map) {
        const std::string& key = entry.first;  // (named, not bound: lambdas capture it)
        const NodePtr& value = entry.second;
        if (!first) out += ',';
        first = false;
        append_key(key, out);
        bool done = false;
        std::apply(
            [&](const auto&... f) {
                (
                    [&] {
                        if (done || (f.flags & rec::kNoRead) || f.key != key) return;
                        done = true;
                        using M = std::remove_reference_t<decltype(std::declval<T&>().*(f.member))>;
                        // A list key written without a value is an empty list.
                        if constexpr (is_list<M>::value) {
                            if (value->kind == Node::Kind::Null) {
                                out += "[]";
                                return;
                            }
                        }
                        append_typed<M>(value.get(), out);
                    }(),
                    ...);
            },
            def.fields);
        if (!done) append_generic(value.get(), out);
    }
    out += '}';
}

// The document as JSON text shaped for T: where T declares a string, any scalar but null gives
// its text as written (title: 2024 is the title "2024"); everything else keeps its YAML kind, so
// a quoted "true" is no boolean.
template <class T>
void append_typed(const Node* n, std::string& out) {
    if (!n) {
        out += "null";
        return;
    }
    if constexpr (std::is_same_v<T, std::string>) {
        if (n->is_scalar() && n->kind != Node::Kind::Null) return append_text(*n, out);
    } else if constexpr (rec::is_optional<T>::value) {
        if (n->kind == Node::Kind::Null) {
            out += "null";
            return;
        }
        return append_typed<typename T::value_type>(n, out);
    } else if constexpr (rec::is_vector<T>::value) {
        if (n->kind == Node::Kind::Sequence) {
            out += '[';
            for (std::size_t i = 0; i < n->items.size(); ++i) {
                if (i) out += ',';
                append_typed<typename T::value_type>(n->items[i].get(), out);
            }
            out += ']';
            return;
        }
    } else if constexpr (rec::is_map<T>::value) {
        if (n->kind == Node::Kind::Mapping) {
            out += '{';
            bool first = true;
            for (const auto& [key, value] : n->map) {
                if (!first) out += ',';
                first = false;
                append_key(key, out);
                append_typed<typename T::mapped_type>(value.get(), out);
            }
            out += '}';
            return;
        }
    } else if constexpr (rec::Record<T>) {
        if (n->kind == Node::Kind::Mapping) return append_record<T>(*n, out);
        // Files hold records as mappings only: a list is not read as the array form.
        if (n->kind == Node::Kind::Sequence) {
            constexpr auto def = halvo_record_def(rec::tag<T>{});
            refuse_sequence(def.wording, def.name);
        }
    }
    append_generic(n, out);
}

}  // namespace detail

// Reads one document as T with the record codec's rules and texts (value form: no positions);
// a record read from an empty document is read from an empty mapping, and a record is never read
// from a list.
template <class T>
T read(std::string_view text, const Limits& limits = {}) {
    const NodePtr root = parse(text, limits);
    std::string json;
    if (!root && rec::Record<T>)
        json = "{}";
    else
        detail::append_typed<T>(root.get(), json);
    rec::detail::Reader r(json, true);
    T out{};
    try {
        rec::detail::read_into(r, out);
    } catch (rec::detail::RawError& e) {
        rec::detail::throw_error(r, e);
    }
    return out;
}

// Block-style YAML ending in a line feed: lists under a key at the key's indentation, texts
// plain where they read back as the same text, single-quoted where they would read as null, a
// boolean or a number (and when empty), literal blocks for texts with line breaks, {} and [] for
// empty containers. Throws halvo::Error with the writer's text.
std::string write_value(const nlohmann::json& v);

// A record as YAML: its keys in declared order, with its omission rules.
template <class T>
std::string write(const T& v) {
    return detail::json_text_to_yaml(rec::write(v));
}

}  // namespace halvo::yaml
