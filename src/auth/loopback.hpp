// The loopback listener that receives the browser after an authorisation (plain HTTP on
// 127.0.0.1, alive only while one sign-in waits; later OAuth callbacks reuse it), and the sign-in's
// wait for its callback.
#pragma once

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace halvo::auth {

// One request that reached the listener: its raw target (path and query) and the way to answer it.
class LoopbackRequest {
  public:
    struct Shared;
    LoopbackRequest(std::string target, std::shared_ptr<Shared> shared)
        : target_(std::move(target)), shared_(std::move(shared)) {}
    LoopbackRequest(LoopbackRequest&&) = default;
    LoopbackRequest& operator=(LoopbackRequest&&) = default;
    // A request never answered gets an empty 204 when it is dropped.
    ~LoopbackRequest();

    const std::string& target() const { return target_; }
    // Answers the browser (once; later calls do nothing). A failure to deliver is not reported.
    void respond(int status, std::string content_type, std::string body);

  private:
    std::string target_;
    std::shared_ptr<Shared> shared_;
};

class LoopbackListener {
  public:
    // Binds 127.0.0.1 on the port (0: one the OS chooses). Throws halvo::Error carrying the
    // system's reason (for example "Address already in use").
    static std::unique_ptr<LoopbackListener> bind(int port);
    ~LoopbackListener();
    LoopbackListener(const LoopbackListener&) = delete;
    LoopbackListener& operator=(const LoopbackListener&) = delete;

    int port() const;
    // The next request in arrival order; nothing when none came within `limit`. Throws
    // LoopbackClosed once the listener no longer accepts.
    std::optional<LoopbackRequest> next(std::chrono::milliseconds limit);
    // Stops accepting; requests not yet taken are answered with an empty 204.
    void close();

  private:
    struct Impl;
    explicit LoopbackListener(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> impl_;
};

class LoopbackClosed : public std::exception {
  public:
    const char* what() const noexcept override { return "loopback listener closed"; }
};

// The parameters the callback reads from a request target: the last "code", the last "state" and
// the first "error" (form-decoded; a name without "=" counts as present with the empty text).
struct CallbackParams {
    std::optional<std::string> code;
    std::optional<std::string> state;
    std::optional<std::string> error;
};
CallbackParams callback_params(const std::string& target);

// Answers every request with the result page and waits (at most the configured browser wait) for
// the redirect that carries the authorisation code with the expected state. Owns the listener and
// closes it on return. Throws halvo::Error with the failure text.
std::string await_loopback_callback(std::unique_ptr<LoopbackListener> listener,
                                    const std::string& expected_state);

inline constexpr const char* kBrowserTimeoutText =
    "timed out waiting for the browser to return — finish the sign-in in the tab that opened, "
    "then try again";
inline constexpr const char* kLoopbackClosedText = "loopback closed without receiving the callback";
inline constexpr const char* kInvalidStateText = "invalid state (possible CSRF)";

}  // namespace halvo::auth
