// JSON text for free JSON values and lists of them.
#include "cloud/wire.hpp"

#include <nlohmann/json.hpp>

namespace halvo::cloud {

std::string WireCodec<nlohmann::json>::write(const nlohmann::json& value) {
    return value.dump();
}

nlohmann::json WireCodec<nlohmann::json>::read(std::string_view text) {
    return nlohmann::json::parse(text);
}

std::string WireCodec<std::vector<nlohmann::json>>::write(
    const std::vector<nlohmann::json>& value) {
    return nlohmann::json(value).dump();
}

std::vector<nlohmann::json> WireCodec<std::vector<nlohmann::json>>::read(std::string_view text) {
    auto doc = nlohmann::json::parse(text);
    if (!doc.is_array())
        throw std::runtime_error("invalid type: expected a sequence, found " +
                                 std::string(doc.type_name()));
    return doc.get<std::vector<nlohmann::json>>();
}

}  // namespace halvo::cloud
