// CloudApiError, the reading of a failed answer's JSON body, and Retry-After.
#include "cloud/error.hpp"

#include <cstdio>

#include <nlohmann/json.hpp>

#include "core/text.hpp"

namespace halvo::cloud {

std::string CloudApiError::display() const {
    if (message) return *message;
    return "the cloud is unavailable right now (" + std::to_string(status) + ")";
}

Error make_cloud_api_error(CloudApiError record) {
    auto text = record.display();
    return Error(std::move(text)).with_payload(std::move(record));
}

const CloudApiError* cloud_api_error(const std::exception& e) {
    if (auto* err = dynamic_cast<const Error*>(&e)) return err->payload<CloudApiError>();
    return nullptr;
}

const CloudApiError* cloud_api_error(const std::exception_ptr& e) {
    // The pointer stays valid while the exception object lives, which the exception_ptr guarantees.
    try {
        if (e) std::rethrow_exception(e);
    } catch (const std::exception& ex) {
        return cloud_api_error(ex);
    } catch (...) {
        // Anything that is no std::exception carries no cloud error record.
    }
    return nullptr;
}

Error cloud_error_from_body(std::string_view route, std::uint16_t status, std::string_view body) {
    // One write, so lines of concurrent calls do not interleave.
    std::string line = "cloud " + std::string(route) + " returned " + std::to_string(status) +
                       ": " + std::string(body) + "\n";
    std::fwrite(line.data(), 1, line.size(), stderr);
    std::fflush(stderr);

    CloudApiError record;
    record.status = status;
    auto doc = nlohmann::json::parse(body, nullptr, /*allow_exceptions=*/false);
    if (doc.is_object()) {
        if (auto it = doc.find("reason"); it != doc.end() && it->is_string())
            record.reason = it->get<std::string>();
        if (auto it = doc.find("retry_after_s"); it != doc.end() && it->is_number_unsigned())
            record.retry_after_s = it->get<std::uint64_t>();
        if (auto it = doc.find("message"); it != doc.end()) {
            std::optional<std::string> msg;
            if (it->is_string()) {
                msg = it->get<std::string>();
            } else if (it->is_array()) {
                std::vector<std::string> parts;
                for (const auto& el : *it)
                    if (el.is_string()) parts.push_back(el.get<std::string>());
                msg = text::join(parts, ", ");
            }
            if (msg && !text::is_blank(*msg)) record.message = std::move(msg);
        }
    }
    return make_cloud_api_error(std::move(record));
}

std::optional<std::chrono::seconds> retry_after_secs(const http::Headers& headers) {
    const std::string* value = nullptr;
    for (const auto& [name, v] : headers)
        if (text::ascii_lower(name) == "retry-after") {
            value = &v;
            break;
        }
    if (!value) return std::nullopt;
    for (unsigned char c : *value)
        if (!(c == '\t' || (c >= 32 && c <= 126))) return std::nullopt;
    auto trimmed = text::trim(*value);
    if (trimmed.empty()) return std::nullopt;
    auto secs = text::parse_u64(trimmed);
    if (!secs) return std::nullopt;
    return std::chrono::seconds(std::min<std::uint64_t>(*secs, 10));
}

}  // namespace halvo::cloud
