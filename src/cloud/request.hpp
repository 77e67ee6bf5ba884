// Building and sending one cloud request on the process-wide HTTP client: base URL plus route, the
// bearer token, the version header, a JSON or raw body, and the per-request time-out.
#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/cancel.hpp"
#include "core/clock.hpp"
#include "http/client.hpp"

namespace halvo::cloud {

// Limits of the cloud client. The defaults are the product's; tests shorten them.
struct CloudConfig {
    std::chrono::milliseconds json_timeout{20'000};
    std::chrono::milliseconds bytes_timeout{60'000};
    // Largest answer body read into memory.
    std::size_t max_answer_bytes = 64u << 20;
    // Waits between retries run on this clock.
    Clock* clock = &system_clock();
};
CloudConfig& cloud_config();

// The application's version text, sent as "x-kaddis-version".
std::string app_version();

// `shared_http_client`: created on first use, kept for the process.
const http::Client& shared_http_client();

// What every call carries: a cancellation token and, optionally, a deadline on the waits' clock.
// At the deadline or on cancellation the call is abandoned wherever it stands (during a send or a
// wait) with an http::HttpError whose abandoned() is true, and it leaves the health state alone.
struct CallOptions {
    CancellationToken token = process_token();
    std::optional<Clock::MonoTime> deadline;
    Clock* clock = nullptr;  // nothing: cloud_config().clock

    Clock& waits() const { return clock ? *clock : *cloud_config().clock; }
    // A deadline `d` from now on the waits' clock.
    static CallOptions within(std::chrono::nanoseconds d, Clock* clock = nullptr);
    http::CallLimits limits() const;
};

// A 2xx answer whose body could not be read fails as a decoding error (the status itself was
// received, so the cloud counts as reachable).
void throw_if_body_unread(const http::Response& resp);

// Writes a body when the request is built; an exception there fails the send as a builder error.
using BodyWriter = std::function<std::string()>;

// `cloud_request`: one request with an optional JSON body and the JSON time-out. Every status is a
// response, also one whose body could not be read (Response::body_error, with an empty body); an
// http::HttpError when the request cannot be built or exchanged.
http::Response cloud_request(std::string_view method, std::string_view route,
                             std::string_view token, const BodyWriter* body = nullptr,
                             const CallOptions& options = {});

// `cloud_post_bytes`: one request with a raw body, its content type and extra headers (added in
// order, never replacing), under the bytes time-out.
http::Response cloud_post_bytes(
    std::string_view method, std::string_view route, std::string_view token, std::string bytes,
    std::string_view content_type,
    const std::vector<std::pair<std::string, std::string>>& extra_headers = {},
    const CallOptions& options = {});

}  // namespace halvo::cloud
