// The non-template parts of the record codec: free JSON values (nlohmann) read and written with
// the codec's own text rules, the UUID reader's error reasons, and the error conversion.
#include "core/record.hpp"

#include <nlohmann/json.hpp>

#include "core/error.hpp"

namespace halvo::rec::detail {

void read_free(Reader& r, nlohmann::json& out) {
    switch (r.peek()) {
        case -1:
            r.error_peek("EOF while parsing a value");
        case 'n':
            r.bump();
            r.literal("ull");
            out = nullptr;
            return;
        case 't':
            r.bump();
            r.literal("rue");
            out = true;
            return;
        case 'f':
            r.bump();
            r.literal("alse");
            out = false;
            return;
        case '"': {
            r.bump();
            std::string s;
            r.string_body(s);
            out = std::move(s);
            return;
        }
        case '-':
        case '0':
        case '1':
        case '2':
        case '3':
        case '4':
        case '5':
        case '6':
        case '7':
        case '8':
        case '9': {
            const Number n = r.number();
            if (n.kind == Number::U64)
                out = n.u;
            else if (n.kind == Number::I64)
                out = n.i;
            else
                out = n.f;
            return;
        }
        case '[': {
            r.enter();
            out = nlohmann::json::array();
            bool first = true;
            while (r.next_element(first)) {
                out.push_back(nullptr);
                read_free(r, out.back());
            }
            r.bump();
            r.leave();
            return;
        }
        case '{': {
            r.enter();
            out = nlohmann::json::object();
            bool first = true;
            std::string_view key;
            while (r.next_key(first, key)) {
                // A key given twice keeps the last value.
                auto& slot = out[std::string(key)];
                r.colon();
                read_free(r, slot);
            }
            r.bump();
            r.leave();
            return;
        }
        default:
            r.error_peek("expected value");
    }
}

void write_free(Writer& w, const nlohmann::json& v) {
    using T = nlohmann::json::value_t;
    switch (v.type()) {
        case T::null:
        case T::discarded:
            w.null();
            return;
        case T::boolean:
            w.boolean(v.get<bool>());
            return;
        case T::number_integer:
            w.integer(v.get<std::int64_t>());
            return;
        case T::number_unsigned:
            w.integer(v.get<std::uint64_t>());
            return;
        case T::number_float:
            w.f64(v.get<double>());
            return;
        case T::string:
            w.string(v.get_ref<const std::string&>());
            return;
        case T::binary: {
            w.begin('[');
            bool first = true;
            for (const auto b : v.get_binary()) {
                w.element(first);
                w.integer(static_cast<unsigned>(b));
            }
            w.end(']', first);
            return;
        }
        case T::array: {
            w.begin('[');
            bool first = true;
            for (const auto& e : v) {
                w.element(first);
                write_free(w, e);
            }
            w.end(']', first);
            return;
        }
        case T::object: {
            w.begin('{');
            bool first = true;
            for (const auto& [k, e] : v.items()) {
                w.map_key(k, first);
                write_free(w, e);
            }
            w.end('}', first);
            return;
        }
    }
}

std::string dump_free(const nlohmann::json& v) {
    Writer w(false);
    write_free(w, v);
    return w.take();
}

void parse_free(std::string_view text, nlohmann::json& out) {
    Reader r(text, false);
    try {
        read_free(r, out);
        r.finish();
    } catch (RawError& e) {
        throw_error(r, e);
    }
}

void throw_error(const Reader& r, const RawError& e) {
    throw halvo::Error(r.message(e));
}

std::string one_of(const std::string_view* names, std::size_t n) {
    auto q = [](std::string_view s) { return "`" + std::string(s) + "`"; };
    if (n == 0) return "nothing";
    if (n == 1) return q(names[0]);
    if (n == 2) return q(names[0]) + " or " + q(names[1]);
    std::string out = "one of ";
    for (std::size_t i = 0; i < n; ++i) {
        if (i) out += ", ";
        out += q(names[i]);
    }
    return out;
}

std::string uuid_error(std::string_view input) {
    std::string_view s = input;
    std::size_t offset = 0;
    bool simple = true;
    if (s.size() >= 2 && s.front() == '{' && s.back() == '}') {
        s = s.substr(1, s.size() - 2);
        offset = 1;
        simple = false;
    } else if (s.substr(0, 9) == "urn:uuid:") {
        s = s.substr(9);
        offset = 9;
        simple = false;
    }
    std::size_t hyphens = 0;
    std::size_t bounds[4] = {0, 0, 0, 0};
    for (std::size_t i = 0; i < s.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(s[i]);
        if (c >= 0x80) {
            // The whole character, as the reason names it.
            std::size_t len = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : 2;
            return "invalid character: expected an optional prefix of `urn:uuid:` followed by "
                   "[0-9a-fA-F-], found `" +
                   std::string(s.substr(i, len)) + "` at " + std::to_string(i + offset + 1);
        }
        if (c == '-') {
            if (hyphens < 4) bounds[hyphens] = i;
            ++hyphens;
        } else if (!std::isxdigit(c)) {
            return "invalid character: expected an optional prefix of `urn:uuid:` followed by "
                   "[0-9a-fA-F-], found `" +
                   std::string(1, static_cast<char>(c)) + "` at " + std::to_string(i + offset + 1);
        }
    }
    if (hyphens == 0 && simple)
        return "invalid length: expected length 32 for simple format, found " +
               std::to_string(input.size());
    if (hyphens != 4)
        return "invalid group count: expected 5, found " + std::to_string(hyphens + 1);
    static constexpr std::size_t starts[5] = {0, 9, 14, 19, 24};
    static constexpr std::size_t lens[5] = {8, 4, 4, 4, 12};
    for (std::size_t i = 0; i < 4; ++i)
        if (bounds[i] != starts[i + 1] - 1)
            return "invalid group length in group " + std::to_string(i) + ": expected " +
                   std::to_string(lens[i]) + ", found " +
                   std::to_string(static_cast<long long>(bounds[i]) -
                                  static_cast<long long>(starts[i]));
    return "invalid group length in group 4: expected 12, found " +
           std::to_string(static_cast<long long>(input.size()) - 24);
}

}  // namespace halvo::rec::detail
