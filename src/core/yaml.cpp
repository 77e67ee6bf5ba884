// The YAML reader (libyaml's event parser into a shared node tree, with core-schema scalar
// resolution, duplicate-key refusal and the nesting and alias caps) and the writer (libyaml's
// emitter with the block style the document headers use).
#include "core/yaml.hpp"

#include <yaml.h>

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <map>
#include <nlohmann/json.hpp>
#include <unordered_set>

#include "core/error.hpp"

namespace halvo::yaml {
namespace {

using Kind = Node::Kind;

bool all_of(std::string_view s, std::string_view allowed) {
    return !s.empty() && s.find_first_not_of(allowed) == std::string_view::npos;
}

constexpr std::string_view kDigits = "0123456789";

bool is_null_word(std::string_view s) {
    return s.empty() || s == "~" || s == "null" || s == "Null" || s == "NULL";
}

std::optional<bool> bool_word(std::string_view s) {
    if (s == "true" || s == "True" || s == "TRUE") return true;
    if (s == "false" || s == "False" || s == "FALSE") return false;
    return std::nullopt;
}

// [-+]?(\.[0-9]+|[0-9]+(\.[0-9]*)?)([eE][-+]?[0-9]+)?
bool float_form(std::string_view s) {
    if (!s.empty() && (s[0] == '+' || s[0] == '-')) s.remove_prefix(1);
    const auto exp = s.find_first_of("eE");
    if (exp != std::string_view::npos) {
        std::string_view e = s.substr(exp + 1);
        if (!e.empty() && (e[0] == '+' || e[0] == '-')) e.remove_prefix(1);
        if (!all_of(e, kDigits)) return false;
        s = s.substr(0, exp);
    }
    const auto dot = s.find('.');
    if (dot == std::string_view::npos) return all_of(s, kDigits);
    const std::string_view whole = s.substr(0, dot), frac = s.substr(dot + 1);
    if (whole.empty()) return all_of(frac, kDigits);
    return all_of(whole, kDigits) && (frac.empty() || all_of(frac, kDigits));
}

bool special_float(std::string_view s, double& v) {
    std::string_view u = s;
    bool neg = false;
    if (!u.empty() && (u[0] == '+' || u[0] == '-')) {
        neg = u[0] == '-';
        u.remove_prefix(1);
    }
    if (u == ".inf" || u == ".Inf" || u == ".INF") {
        v = neg ? -std::numeric_limits<double>::infinity()
                : std::numeric_limits<double>::infinity();
        return true;
    }
    if (u.size() == s.size() && (s == ".nan" || s == ".NaN" || s == ".NAN")) {
        v = std::numeric_limits<double>::quiet_NaN();
        return true;
    }
    return false;
}

void set_float(Node& n, double v) {
    n.kind = Kind::Float;
    n.real = v;
    n.number.clear();
    if (std::isfinite(v))
        rec::detail::append_f64(n.number, v);
    else
        n.number = "null";
}

// An integer of the core schema: decimal with a sign, 0o octal, 0x hexadecimal. Values outside
// 64 bits are floats when decimal and stay text otherwise.
bool set_int(Node& n, std::string_view s) {
    int base = 10;
    std::string_view digits = s;
    bool neg = false;
    if (s.size() > 2 && s[0] == '0' && (s[1] == 'o' || s[1] == 'x')) {
        base = s[1] == 'o' ? 8 : 16;
        digits = s.substr(2);
        if (!all_of(digits, base == 8 ? "01234567" : "0123456789abcdefABCDEF")) return false;
    } else {
        if (!digits.empty() && (digits[0] == '+' || digits[0] == '-')) {
            neg = digits[0] == '-';
            digits.remove_prefix(1);
        }
        if (!all_of(digits, kDigits)) return false;
    }
    std::uint64_t v = 0;
    bool overflow = false;
    for (const char c : digits) {
        const unsigned d = c <= '9' ? static_cast<unsigned>(c - '0')
                                    : static_cast<unsigned>((c | 0x20) - 'a' + 10);
        if (v > (std::numeric_limits<std::uint64_t>::max() - d) / static_cast<unsigned>(base)) {
            overflow = true;
            break;
        }
        v = v * static_cast<unsigned>(base) + d;
    }
    if (!overflow && neg && v > static_cast<std::uint64_t>(INT64_MAX) + 1) overflow = true;
    if (overflow) {
        if (base != 10) return false;
        set_float(n, std::strtod(std::string(s).c_str(), nullptr));
        return true;
    }
    n.kind = Kind::Int;
    n.real = neg ? -static_cast<double>(v) : static_cast<double>(v);
    n.number = v == 0 ? "0" : (neg ? "-" : "") + std::to_string(v);
    return true;
}

bool set_float_text(Node& n, std::string_view s) {
    double v = 0;
    if (special_float(s, v)) {
        set_float(n, v);
        return true;
    }
    if (!float_form(s)) return false;
    set_float(n, std::strtod(std::string(s).c_str(), nullptr));
    return true;
}

// What a plain scalar without a tag means under the core schema.
void resolve_plain(Node& n) {
    const std::string_view s = n.text;
    if (is_null_word(s)) {
        n.kind = Kind::Null;
    } else if (const auto b = bool_word(s)) {
        n.kind = Kind::Bool;
        n.boolean = *b;
    } else if (!set_int(n, s) && !set_float_text(n, s)) {
        n.kind = Kind::String;
    }
}

constexpr std::string_view kCoreTag = "tag:yaml.org,2002:";

std::string position(const yaml_mark_t& m) {
    return " at line " + std::to_string(m.line + 1) + " column " + std::to_string(m.column + 1);
}

[[noreturn]] void fail(const std::string& msg, const yaml_mark_t& m) {
    throw Error(msg + position(m));
}

// A scalar event's node: quoted and block scalars are text; a core tag says what it is.
NodePtr scalar_node(const yaml_event_t& e) {
    auto n = std::make_shared<Node>();
    n->text.assign(reinterpret_cast<const char*>(e.data.scalar.value), e.data.scalar.length);
    n->weight = 1 + n->text.size();
    const char* tag_c = reinterpret_cast<const char*>(e.data.scalar.tag);
    std::string_view tag = tag_c ? std::string_view(tag_c) : std::string_view();
    if (tag.substr(0, kCoreTag.size()) == kCoreTag) {
        tag.remove_prefix(kCoreTag.size());
        bool ok = true;
        if (tag == "str") {
            n->kind = Kind::String;
        } else if (tag == "null") {
            ok = is_null_word(n->text);
        } else if (tag == "bool") {
            const auto b = bool_word(n->text);
            ok = b.has_value();
            n->kind = Kind::Bool;
            n->boolean = b.value_or(false);
        } else if (tag == "int") {
            ok = set_int(*n, n->text);
        } else if (tag == "float") {
            ok = set_float_text(*n, n->text) || set_int(*n, n->text);
            if (ok && n->kind == Kind::Int) set_float(*n, n->real);
        } else {
            resolve_plain(*n);  // other core tags (binary, timestamp, ...) are not interpreted
            if (e.data.scalar.style != YAML_PLAIN_SCALAR_STYLE) n->kind = Kind::String;
        }
        if (!ok)
            fail("invalid value `" + n->text + "` for tag !!" + std::string(tag), e.start_mark);
    } else if (tag == "!" || e.data.scalar.style != YAML_PLAIN_SCALAR_STYLE) {
        n->kind = Kind::String;
    } else {
        resolve_plain(*n);  // no tag, or an application tag that we do not interpret
    }
    return n;
}

struct Parser {
    yaml_parser_t p;
    explicit Parser(std::string_view text) {
        yaml_parser_initialize(&p);
        yaml_parser_set_input_string(&p, reinterpret_cast<const unsigned char*>(text.data()),
                                     text.size());
        yaml_parser_set_encoding(&p, YAML_UTF8_ENCODING);
    }
    ~Parser() { yaml_parser_delete(&p); }
    Parser(const Parser&) = delete;
    Parser& operator=(const Parser&) = delete;

    [[noreturn]] void syntax_error() const {
        std::string msg = p.problem ? p.problem : "invalid YAML";
        msg += position(p.problem_mark);
        if (p.context) msg += std::string(", ") + p.context + position(p.context_mark);
        throw Error(msg);
    }
};

struct Event {
    yaml_event_t e{};
    ~Event() { yaml_event_delete(&e); }
};

// A container being read: its node, the key awaiting its value and the keys seen.
struct Frame {
    std::shared_ptr<Node> node;
    std::string anchor;
    yaml_mark_t start{};
    bool have_key = false;
    std::string key;
    std::unordered_set<std::string> keys;
};

}  // namespace

NodePtr parse(std::string_view text, const Limits& limits) {
    const std::size_t alias_cap = limits.max_alias_weight
                                      ? limits.max_alias_weight
                                      : std::max<std::size_t>(1 << 20, text.size());
    Parser parser(text);
    std::vector<Frame> stack;
    std::map<std::string, NodePtr, std::less<>> anchors;
    std::size_t alias_weight = 0;
    int documents = 0;
    NodePtr root;

    // Places a finished node into its container (or as the root).
    const auto place = [&](NodePtr node, const yaml_mark_t& mark, const char* anchor) {
        if (anchor) anchors[anchor] = node;
        if (stack.empty()) {
            root = std::move(node);
            return;
        }
        Frame& f = stack.back();
        Node& parent = *f.node;
        if (parent.kind == Kind::Sequence) {
            parent.weight += node->weight;
            parent.height = std::max(parent.height, node->height + 1);
            parent.items.push_back(std::move(node));
            return;
        }
        if (!f.have_key) {
            if (!node->is_scalar()) fail("mapping keys must be scalars", mark);
            if (!f.keys.insert(node->text).second)
                fail("duplicate field `" + node->text + "`", mark);
            f.key = node->text;
            f.have_key = true;
            return;
        }
        parent.weight += f.key.size() + node->weight;
        parent.height = std::max(parent.height, node->height + 1);
        parent.map.emplace_back(std::move(f.key), std::move(node));
        f.key.clear();
        f.have_key = false;
    };

    for (;;) {
        Event ev;
        if (!yaml_parser_parse(&parser.p, &ev.e)) parser.syntax_error();
        const yaml_event_t& e = ev.e;
        switch (e.type) {
            case YAML_STREAM_END_EVENT:
                return root;
            case YAML_DOCUMENT_START_EVENT:
                if (++documents > 1) fail("more than one YAML document", e.start_mark);
                break;
            case YAML_SCALAR_EVENT:
                place(scalar_node(e), e.start_mark,
                      reinterpret_cast<const char*>(e.data.scalar.anchor));
                break;
            case YAML_ALIAS_EVENT: {
                const char* name = reinterpret_cast<const char*>(e.data.alias.anchor);
                const auto it = anchors.find(std::string_view(name));
                if (it == anchors.end())
                    fail("unknown anchor `" + std::string(name) + "`", e.start_mark);
                const NodePtr& target = it->second;
                alias_weight += target->weight;
                if (alias_weight > alias_cap) fail("alias expansion limit exceeded", e.start_mark);
                if (static_cast<int>(stack.size()) + target->height >= limits.max_depth)
                    fail("recursion limit exceeded", e.start_mark);
                place(target, e.start_mark, nullptr);
                break;
            }
            case YAML_SEQUENCE_START_EVENT:
            case YAML_MAPPING_START_EVENT: {
                if (static_cast<int>(stack.size()) + 1 >= limits.max_depth)
                    fail("recursion limit exceeded", e.start_mark);
                Frame f;
                f.node = std::make_shared<Node>();
                f.node->height = 1;
                const bool seq = e.type == YAML_SEQUENCE_START_EVENT;
                f.node->kind = seq ? Kind::Sequence : Kind::Mapping;
                f.start = e.start_mark;
                const auto* anchor =
                    seq ? e.data.sequence_start.anchor : e.data.mapping_start.anchor;
                if (anchor) f.anchor = reinterpret_cast<const char*>(anchor);
                stack.push_back(std::move(f));
                break;
            }
            case YAML_SEQUENCE_END_EVENT:
            case YAML_MAPPING_END_EVENT: {
                Frame f = std::move(stack.back());
                stack.pop_back();
                place(std::move(f.node), f.start, f.anchor.empty() ? nullptr : f.anchor.c_str());
                break;
            }
            default:
                break;
        }
    }
}

namespace {

void to_json(const Node* n, nlohmann::json& out) {
    if (!n) {
        out = nullptr;
        return;
    }
    switch (n->kind) {
        case Kind::Null:
            out = nullptr;
            return;
        case Kind::Bool:
            out = n->boolean;
            return;
        case Kind::Int:
            if (n->number[0] == '-')
                out = static_cast<std::int64_t>(std::strtoll(n->number.c_str(), nullptr, 10));
            else
                out = static_cast<std::uint64_t>(std::strtoull(n->number.c_str(), nullptr, 10));
            return;
        case Kind::Float:
            out = n->real;
            return;
        case Kind::String:
            out = n->text;
            return;
        case Kind::Sequence:
            out = nlohmann::json::array();
            for (const auto& item : n->items) {
                out.push_back(nullptr);
                to_json(item.get(), out.back());
            }
            return;
        case Kind::Mapping:
            out = nlohmann::json::object();
            for (const auto& [key, value] : n->map) to_json(value.get(), out[key]);
            return;
    }
}

}  // namespace

void read_value(std::string_view text, nlohmann::json& out, const Limits& limits) {
    const NodePtr root = parse(text, limits);
    to_json(root.get(), out);
}

namespace detail {

void refuse_sequence(std::string_view wording, std::string_view name) {
    throw Error("invalid type: sequence, expected " + std::string(wording) + " " +
                std::string(name));
}

void append_key(const std::string& key, std::string& out) {
    rec::detail::append_json_string(out, key);
    out += ':';
}

void append_text(const Node& n, std::string& out) {
    rec::detail::append_json_string(out, n.text);
}

void append_generic(const Node* n, std::string& out) {
    if (!n) {
        out += "null";
        return;
    }
    switch (n->kind) {
        case Kind::Null:
            out += "null";
            return;
        case Kind::Bool:
            out += n->boolean ? "true" : "false";
            return;
        case Kind::Int:
        case Kind::Float:
            out += n->number;
            return;
        case Kind::String:
            append_text(*n, out);
            return;
        case Kind::Sequence:
            out += '[';
            for (std::size_t i = 0; i < n->items.size(); ++i) {
                if (i) out += ',';
                append_generic(n->items[i].get(), out);
            }
            out += ']';
            return;
        case Kind::Mapping: {
            out += '{';
            bool first = true;
            for (const auto& [key, value] : n->map) {
                if (!first) out += ',';
                first = false;
                append_key(key, out);
                append_generic(value.get(), out);
            }
            out += '}';
            return;
        }
    }
}

}  // namespace detail

// ---- the writer -------------------------------------------------------------------------------

namespace {

// A text that a plain scalar would turn into something else.
bool needs_quotes(const std::string& s) {
    if (s.empty()) return true;
    Node n;
    n.text = s;
    resolve_plain(n);
    return n.kind != Kind::String;
}

class Emitter {
  public:
    Emitter() {
        yaml_emitter_initialize(&em_);
        yaml_emitter_set_output(&em_, &Emitter::write_handler, &out_);
        yaml_emitter_set_unicode(&em_, 1);
        yaml_emitter_set_indent(&em_, 2);
        yaml_emitter_set_width(&em_, -1);
        yaml_emitter_set_break(&em_, YAML_LN_BREAK);
        yaml_event_t e;
        yaml_stream_start_event_initialize(&e, YAML_UTF8_ENCODING);
        emit(e);
        yaml_document_start_event_initialize(&e, nullptr, nullptr, nullptr, 1);
        emit(e);
    }
    ~Emitter() { yaml_emitter_delete(&em_); }
    Emitter(const Emitter&) = delete;
    Emitter& operator=(const Emitter&) = delete;

    std::string finish() {
        yaml_event_t e;
        yaml_document_end_event_initialize(&e, 1);
        emit(e);
        yaml_stream_end_event_initialize(&e);
        emit(e);
        // After a text kept with its trailing line breaks (|+) libyaml closes the document with
        // "...". At the end of the stream it adds nothing, and it would end the document early
        // where pieces of YAML are joined, so it is dropped.
        constexpr std::string_view marker = "\n...\n";
        if (out_.size() >= marker.size() &&
            out_.compare(out_.size() - marker.size(), marker.size(), marker) == 0)
            out_.resize(out_.size() - marker.size() + 1);
        return std::move(out_);
    }

    void plain(const std::string& s) { scalar(s, YAML_PLAIN_SCALAR_STYLE); }
    void text(const std::string& s) {
        if (s.find('\n') != std::string::npos)
            scalar(s, YAML_LITERAL_SCALAR_STYLE);
        else if (needs_quotes(s))
            scalar(s, YAML_SINGLE_QUOTED_SCALAR_STYLE);
        else
            scalar(s, YAML_ANY_SCALAR_STYLE);
    }
    void begin(bool mapping) {
        yaml_event_t e;
        if (mapping)
            yaml_mapping_start_event_initialize(&e, nullptr, nullptr, 1, YAML_BLOCK_MAPPING_STYLE);
        else
            yaml_sequence_start_event_initialize(&e, nullptr, nullptr, 1,
                                                 YAML_BLOCK_SEQUENCE_STYLE);
        emit(e);
    }
    void end(bool mapping) {
        yaml_event_t e;
        if (mapping)
            yaml_mapping_end_event_initialize(&e);
        else
            yaml_sequence_end_event_initialize(&e);
        emit(e);
    }

  private:
    static int write_handler(void* data, unsigned char* buffer, size_t size) {
        static_cast<std::string*>(data)->append(reinterpret_cast<const char*>(buffer), size);
        return 1;
    }
    void scalar(const std::string& s, yaml_scalar_style_t style) {
        yaml_event_t e;
        if (!yaml_scalar_event_initialize(
                &e, nullptr, nullptr, reinterpret_cast<yaml_char_t*>(const_cast<char*>(s.data())),
                static_cast<int>(s.size()), 1, 1, style))
            throw Error("YAML writer: out of memory");
        emit(e);
    }
    void emit(yaml_event_t& e) {
        if (!yaml_emitter_emit(&em_, &e))
            throw Error(std::string("YAML writer: ") +
                        (em_.problem ? em_.problem : "emitter error"));
    }

    yaml_emitter_t em_;
    std::string out_;
};

template <class J>
void emit_json(Emitter& em, const J& v) {
    switch (v.type()) {
        case nlohmann::json::value_t::null:
        case nlohmann::json::value_t::discarded:
            em.plain("null");
            return;
        case nlohmann::json::value_t::boolean:
            em.plain(v.template get<bool>() ? "true" : "false");
            return;
        case nlohmann::json::value_t::number_integer:
            em.plain(std::to_string(v.template get<std::int64_t>()));
            return;
        case nlohmann::json::value_t::number_unsigned:
            em.plain(std::to_string(v.template get<std::uint64_t>()));
            return;
        case nlohmann::json::value_t::number_float: {
            const double d = v.template get<double>();
            std::string s;
            if (std::isnan(d))
                s = ".nan";
            else if (std::isinf(d))
                s = d < 0 ? "-.inf" : ".inf";
            else
                rec::detail::append_f64(s, d);
            em.plain(s);
            return;
        }
        case nlohmann::json::value_t::string:
            em.text(v.template get_ref<const std::string&>());
            return;
        case nlohmann::json::value_t::binary:
            throw Error("YAML writer: binary values cannot be written");
        case nlohmann::json::value_t::array:
            em.begin(false);
            for (const auto& item : v) emit_json(em, item);
            em.end(false);
            return;
        case nlohmann::json::value_t::object:
            em.begin(true);
            for (auto it = v.begin(); it != v.end(); ++it) {
                em.text(it.key());
                emit_json(em, it.value());
            }
            em.end(true);
            return;
    }
}

}  // namespace

std::string write_value(const nlohmann::json& v) {
    Emitter em;
    emit_json(em, v);
    return em.finish();
}

namespace detail {

std::string json_text_to_yaml(const std::string& json) {
    nlohmann::ordered_json v;
    try {
        v = nlohmann::ordered_json::parse(json);
    } catch (const nlohmann::json::exception& e) {
        throw Error(std::string("YAML writer: ") + e.what());
    }
    Emitter em;
    emit_json(em, v);
    return em.finish();
}

}  // namespace detail

}  // namespace halvo::yaml
