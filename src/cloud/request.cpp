// The shared client and the two request builders.
#include "cloud/request.hpp"

#include <mutex>

#include "cloud/endpoint.hpp"
#include "halvo/build_settings.hpp"

namespace halvo::cloud {
namespace {

http::Header bearer(std::string_view token) {
    return {"Authorization", "Bearer " + std::string(token), true};
}

}  // namespace

CloudConfig& cloud_config() {
    static CloudConfig config;
    return config;
}

std::string app_version() {
    return build::kVersion;
}

const http::Client& shared_http_client() {
    static std::once_flag once;
    // Kept for the whole process and never destroyed, so a late task at exit never meets a dead
    // client.
    static http::Client* client = nullptr;
    std::call_once(once, [] {
        http::ClientSettings settings;
        settings.default_headers = {{"x-kaddis-version", app_version()}};
        settings.connect_timeout = std::chrono::milliseconds(15'000);
        settings.idle_timeout = std::chrono::seconds(90);
        try {
            client = new http::Client(std::move(settings));
        } catch (const std::exception&) {
            client = new http::Client();
        }
    });
    return *client;
}

CallOptions CallOptions::within(std::chrono::nanoseconds d, Clock* clock) {
    CallOptions o;
    o.clock = clock;
    o.deadline = o.waits().monotonic() + std::chrono::duration_cast<Clock::MonoTime::duration>(d);
    return o;
}

http::CallLimits CallOptions::limits() const {
    http::CallLimits l;
    l.token = token;
    if (deadline) {
        // The deadline lives on the waits' clock; the network runs on real time.
        auto remaining = *deadline - waits().monotonic();
        l.deadline = std::chrono::steady_clock::now() + remaining;
    }
    return l;
}

void throw_if_body_unread(const http::Response& resp) {
    if (resp.body_error)
        throw http::HttpError(http::HttpError::Kind::transfer,
                              "error decoding response body: " + *resp.body_error);
}

http::Response cloud_request(std::string_view method, std::string_view route,
                             std::string_view token, const BodyWriter* body,
                             const CallOptions& options) {
    http::Request req;
    req.method = std::string(method);
    req.url = cloud_base_url() + std::string(route);
    req.headers.push_back(bearer(token));
    req.timeout = cloud_config().json_timeout;
    req.max_body = cloud_config().max_answer_bytes;
    req.keep_status_on_body_error = true;
    if (body && *body) {
        try {
            req.body = (*body)();
        } catch (const std::exception& e) {
            throw http::HttpError(http::HttpError::Kind::build,
                                  std::string("builder error: ") + e.what());
        }
        req.headers.push_back({"Content-Type", "application/json"});
    }
    return shared_http_client().send(req, options.limits());
}

http::Response cloud_post_bytes(
    std::string_view method, std::string_view route, std::string_view token, std::string bytes,
    std::string_view content_type,
    const std::vector<std::pair<std::string, std::string>>& extra_headers,
    const CallOptions& options) {
    http::Request req;
    req.method = std::string(method);
    req.url = cloud_base_url() + std::string(route);
    req.headers.push_back(bearer(token));
    req.headers.push_back({"Content-Type", std::string(content_type)});
    for (const auto& [name, value] : extra_headers) req.headers.push_back({name, value});
    req.body = std::move(bytes);
    req.timeout = cloud_config().bytes_timeout;
    req.max_body = cloud_config().max_answer_bytes;
    req.keep_status_on_body_error = true;
    return shared_http_client().send(req, options.limits());
}

}  // namespace halvo::cloud
