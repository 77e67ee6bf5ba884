// Channel message text helpers.
#include "channels/channel_text.hpp"

#include <re2/re2.h>

#include "core/text.hpp"
#include "dispatch/error_text.hpp"

namespace halvo::channels {

using namespace halvo::dispatch;

std::vector<std::string> image_attachment_ids(std::string_view message) {
    static const RE2 kImage(R"(!\[[^\]]*\]\(attachment:([^)]+)\))");
    std::vector<std::string> out;
    re2::StringPiece input(message.data(), message.size());
    std::string id;
    while (RE2::FindAndConsume(&input, kImage, &id)) out.push_back(id);
    return out;
}

std::optional<std::string> first_agent_mention(std::string_view message) {
    constexpr std::string_view kLink = "](agent:";
    auto at = message.find(kLink);
    if (at == std::string_view::npos) return std::nullopt;
    auto rest = message.substr(at + kLink.size());
    auto close = rest.find(')');
    if (close == std::string_view::npos) return std::nullopt;
    auto id = text::trim(rest.substr(0, close));
    if (id.empty()) return std::nullopt;
    return std::string(id);
}

std::optional<std::string> other_agent_mention(std::string_view message,
                                               const std::optional<std::string>& own_id) {
    auto id = first_agent_mention(message);
    if (!id || *id == "agent" || !own_id || *id == *own_id) return std::nullopt;
    return id;
}

bool is_turn_already_visible(const std::exception& e) {
    return error_message(e).find(kTurnAlreadyVisible) != std::string::npos;
}

}  // namespace halvo::channels
