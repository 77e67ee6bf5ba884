// Call: payload reading and the texts of argument and state failures.
#include "dispatch/call.hpp"

#include <fmt/format.h>

#include <nlohmann/json.hpp>

#include "core/text.hpp"

namespace halvo::dispatch {

std::string state_missing_text(std::string_view command, std::string_view key) {
    return fmt::format(
        "command {} needs the managed state `{}`, which was never registered at start-up", command,
        key);
}

std::string raw_payload_text(std::string_view command, std::string_view key) {
    return fmt::format(
        "command {} expected a value for key {} but the IPC call used a bytes payload", command,
        key);
}

std::string missing_key_text(std::string_view command, std::string_view key) {
    return fmt::format("command {} missing required key {}", command, key);
}

std::string invalid_args_text(std::string_view key, std::string_view command,
                              std::string_view description) {
    return fmt::format("invalid args `{}` for command `{}`: {}", key, command, description);
}

Call::Call(const Command& command, shell::AppHandle app, shell::InvokeRequest request)
    : command_(&command), app_(std::move(app)), request_(std::move(request)) {}

Call::~Call() = default;

context::AppContext& Call::context() const {
    auto* ctx = app_.valid() ? app_.context() : nullptr;
    if (!ctx) throw ArgError(state_missing_text(name(), "context"));
    return *ctx;
}

std::optional<std::string_view> Call::header(std::string_view name) const {
    for (const auto& [k, v] : request_.headers) {
        if (k.size() != name.size()) continue;
        bool same = true;
        for (std::size_t i = 0; i < k.size() && same; ++i) {
            char a = k[i], b = name[i];
            if (a >= 'A' && a <= 'Z') a = static_cast<char>(a - 'A' + 'a');
            if (b >= 'A' && b <= 'Z') b = static_cast<char>(b - 'A' + 'a');
            same = a == b;
        }
        if (same) return std::string_view(v);
    }
    return std::nullopt;
}

void Call::read_payload() {
    if (request_.raw_payload) {
        if (request_.payload.size() > kMaxRawPayloadBytes)
            throw ArgError(fmt::format("command {} payload is too large ({} bytes; max {})", name(),
                                       request_.payload.size(), kMaxRawPayloadBytes));
        return;
    }
    if (request_.payload.size() > kMaxJsonPayloadBytes)
        throw ArgError(fmt::format("command {} payload is too large ({} bytes; max {})", name(),
                                   request_.payload.size(), kMaxJsonPayloadBytes));
    // An empty payload is a call without arguments.
    if (text::is_blank(request_.payload)) {
        payload_ = std::make_unique<nlohmann::json>(nlohmann::json::object());
        return;
    }
    // The parser refuses ill-formed UTF-8 inside and outside strings.
    nlohmann::json parsed;
    try {
        parsed = nlohmann::json::parse(request_.payload);
    } catch (const nlohmann::json::exception& e) {
        std::string why = e.what();
        if (auto p = why.find("] ");
            why.rfind("[json.exception.", 0) == 0 && p != std::string::npos)
            why.erase(0, p + 2);
        throw ArgError(fmt::format("command {} received a payload that is not valid JSON: {}",
                                   name(), text::utf8_lossy(why)));
    }
    payload_ = std::make_unique<nlohmann::json>(std::move(parsed));
}

const nlohmann::json* Call::find(std::string_view key) const {
    if (request_.raw_payload) throw ArgError(raw_payload_text(name(), key));
    if (!payload_ || !payload_->is_object()) return nullptr;
    auto it = payload_->find(key);
    return it == payload_->end() ? nullptr : &*it;
}

void Call::fail_missing(std::string_view key) const {
    throw ArgError(missing_key_text(name(), key));
}

void Call::fail_conversion(std::string_view key, std::string_view description) const {
    throw ArgError(invalid_args_text(key, name(), description));
}

}  // namespace halvo::dispatch
