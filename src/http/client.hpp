// The HTTP client over libcurl: one request at a time per call, every call bounded by a deadline
// and a cancellation token, connections pooled per client, bodies capped or streamed to a callback.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/cancel.hpp"
#include "core/error.hpp"

namespace halvo::http {

struct Header {
    std::string name;
    std::string value;
    // Sensitive values (credentials) never appear in our logs or error texts.
    bool sensitive = false;
};

using Headers = std::vector<std::pair<std::string, std::string>>;

struct Response {
    int status = 0;
    Headers headers;  // in arrival order, names as sent
    std::string body;
    // Set (with an empty body) when the status and headers arrived but the body could not be read
    // and the request asked to keep the status (Request::keep_status_on_body_error).
    std::optional<std::string> body_error;

    // The first header of that name (case-insensitive).
    std::optional<std::string> header(std::string_view name) const;
};

struct Request {
    std::string method = "GET";
    std::string url;
    std::vector<Header> headers;
    std::optional<std::string> body;
    // Whole-exchange limit, from the start of connecting until the body has been read (0: none).
    std::chrono::milliseconds timeout{0};
    // Largest response body kept in memory; a larger one fails the request.
    std::size_t max_body = 64u << 20;
    // Streaming: when set, body bytes go here instead of into Response::body; false stops reading.
    std::function<bool(std::string_view chunk)> on_body;
    // Called once the final response head is in (before any body byte); false stops the exchange.
    std::function<bool(const Response& head)> on_head;
    // A streamed request body of exactly `body_source_size` bytes, pulled as it is sent: the
    // source fills at most `max` bytes and answers how many (0 only at the end); an exception it
    // throws ends the exchange and is rethrown to the caller. Unused when `body` is set.
    std::function<std::size_t(char* buf, std::size_t max)> body_source;
    std::uint64_t body_source_size = 0;
    // Stall limit: fewer than `stall_bytes_per_sec` bytes moved in either direction for a whole
    // `stall_window` ends the exchange with a time-out (a zero window: no limit). Transfers with
    // no deadline of their own (large uploads and downloads) use it to notice a dead peer.
    std::uint64_t stall_bytes_per_sec = 0;
    std::chrono::seconds stall_window{0};
    // When the final head arrived but reading the body failed (a broken or stalled transfer),
    // answer the status with Response::body_error instead of throwing. A body above max_body, the
    // caller's own deadline and cancellation still throw.
    bool keep_status_on_body_error = false;
};

// A request that could not be built or exchanged. The kinds tell the caller what happened;
// `abandoned()` kinds are the caller's own doing (its deadline passed or it cancelled).
class HttpError : public Error {
  public:
    enum class Kind { build, connect, timeout, transfer, too_large, deadline, cancelled };
    HttpError(Kind kind, std::string message) : Error(std::move(message)), kind_(kind) {}
    Kind kind() const { return kind_; }
    bool abandoned() const { return kind_ == Kind::deadline || kind_ == Kind::cancelled; }

  private:
    Kind kind_;
};

struct ClientSettings {
    // Sent on every request that does not set the header itself.
    std::vector<std::pair<std::string, std::string>> default_headers;
    std::chrono::milliseconds connect_timeout{15'000};
    // Idle pooled connections older than this are not reused.
    std::chrono::seconds idle_timeout{90};
    // Plain http is refused except to loopback hosts.
    bool allow_plain_http_to_loopback_only = true;
};

struct CallLimits {
    CancellationToken token = process_token();
    // The caller's own deadline (steady clock); nothing for none.
    std::optional<std::chrono::steady_clock::time_point> deadline;
};

class Client {
  public:
    explicit Client(ClientSettings settings = {});
    ~Client();
    Client(const Client&) = delete;
    Client& operator=(const Client&) = delete;

    // Sends the request and waits for the whole answer (or the stream's end). Every status is a
    // response; an HttpError only when the request could not be built or exchanged.
    Response send(const Request& req, const CallLimits& limits = {}) const;

    const ClientSettings& settings() const { return settings_; }

  private:
    struct Pool;
    ClientSettings settings_;
    std::unique_ptr<Pool> pool_;
};

// Checks header names (RFC 9110 tokens) and values (no control characters except tab).
bool valid_header_name(std::string_view name);
bool valid_header_value(std::string_view value);
bool valid_method(std::string_view method);

}  // namespace halvo::http
