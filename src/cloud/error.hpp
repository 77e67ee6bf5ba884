// The cloud's error record and the reading of failed answers: CloudApiError inside halvo::Error,
// the standard-error line of every failed answer, and the Retry-After header.
#pragma once

#include <chrono>
#include <cstdint>
#include <exception>
#include <optional>
#include <string>
#include <string_view>

#include "core/error.hpp"
#include "http/client.hpp"

namespace halvo::cloud {

struct CloudApiError {
    std::uint16_t status = 0;
    std::optional<std::string> message;
    std::optional<std::string> reason;
    std::optional<std::uint64_t> retry_after_s;

    // The message when there is one, else "the cloud is unavailable right now (<status>)".
    std::string display() const;
};

// An error whose display text is the record's and which carries the record as its payload.
Error make_cloud_api_error(CloudApiError record);

// The record inside an error value, when it carries one.
const CloudApiError* cloud_api_error(const std::exception& e);
const CloudApiError* cloud_api_error(const std::exception_ptr& e);

// Writes "cloud <route> returned <status>: <body>" to standard error and returns the error built
// from the JSON body (message, reason, retry_after_s). Never fails.
Error cloud_error_from_body(std::string_view route, std::uint16_t status, std::string_view body);

// The first Retry-After header as whole seconds, at most 10; nothing when absent or not a plain
// decimal number (dates, signs other than one leading "+", fractions, overflow).
std::optional<std::chrono::seconds> retry_after_secs(const http::Headers& headers);

}  // namespace halvo::cloud
