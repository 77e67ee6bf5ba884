// One command call as a handler sees it: the command, the calling window, the application handle
// with its application context, the request's headers and its payload (a JSON object or raw bytes).
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

#include "core/error.hpp"
#include "dispatch/table.hpp"
#include "shell/shell.hpp"

namespace halvo::context {
class AppContext;  // the application context (context/app_context.hpp); dispatch only carries it
}

namespace halvo::dispatch {

// A failure to read an argument or a managed state: its text is the whole answer, and the command
// body never runs.
class ArgError : public Error {
  public:
    explicit ArgError(std::string text) : Error(std::move(text)) {}
};

// The answer texts of argument and state failures.
std::string state_missing_text(std::string_view command, std::string_view key);
std::string raw_payload_text(std::string_view command, std::string_view key);
std::string missing_key_text(std::string_view command, std::string_view key);
std::string invalid_args_text(std::string_view key, std::string_view command,
                              std::string_view description);

// Limits on what a call may carry; larger payloads are refused before any command body runs.
inline constexpr std::size_t kMaxJsonPayloadBytes = 64u << 20;
inline constexpr std::size_t kMaxRawPayloadBytes = 256u << 20;

class Call {
  public:
    Call(const Command& command, shell::AppHandle app, shell::InvokeRequest request);
    ~Call();
    Call(const Call&) = delete;
    Call& operator=(const Call&) = delete;

    std::string_view name() const { return command_->name; }
    const shell::AppHandle& app() const { return app_; }
    // The label of the calling window.
    const std::string& window_label() const { return request_.window_label; }
    const shell::InvokeRequest& request() const { return request_; }
    bool raw_payload() const { return request_.raw_payload; }
    // The bytes of a raw-body call.
    const std::string& raw_body() const { return request_.payload; }
    // A request header by name, compared without regard to case.
    std::optional<std::string_view> header(std::string_view name) const;

    // The application context: the one way to the services (context/app_context.hpp); throws the
    // "needs the managed state `context`" answer when the application was built without one.
    context::AppContext& context() const;

    // Checks the payload's size and reads the JSON text once; throws ArgError when it cannot be
    // read.
    void read_payload();
    // The payload's member under `key`: nullptr when absent (a payload that is not an object has no
    // keys); a raw-body call fails with the raw-payload text.
    const nlohmann::json* find(std::string_view key) const;

    [[noreturn]] void fail_missing(std::string_view key) const;
    [[noreturn]] void fail_conversion(std::string_view key, std::string_view description) const;

  private:
    const Command* command_;
    shell::AppHandle app_;
    shell::InvokeRequest request_;
    std::unique_ptr<nlohmann::json> payload_;
};

}  // namespace halvo::dispatch
