// The hand-over of a second launch to the running instance: a Unix stream socket in the owner-only
// data directory (the stand-in for the window message with code 1543) carrying the same payload:
// the working directory, then NUL and each argument, program path first.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace halvo::instance {

inline constexpr const char* kHandoverSocket = "single-instance.sock";
// Message codes: the current form, and the older "|"-separated one.
inline constexpr std::uint32_t kLaunchMessage = 1543;
inline constexpr std::uint32_t kLegacyLaunchMessage = 1542;
// A launch message larger than this is refused unread (a command line is far smaller).
inline constexpr std::size_t kMaxLaunchPayload = 1 << 20;
// Connections served at once; a client beyond them is closed unread.
inline constexpr int kMaxHandoverClients = 8;
// How long the secondary waits for the primary to take a launch; also the primary's deadline for
// reading one whole message.
inline constexpr std::chrono::milliseconds kHandoverTimeout{10000};

struct Launch {
    std::string cwd;
    std::vector<std::string> args;  // program path first
};

std::string build_launch_payload(const Launch& launch);
// Decodes a received message (invalid UTF-8 replaced); nothing for an unknown message code.
std::optional<Launch> parse_launch_message(std::uint32_t code, std::string_view bytes);

std::filesystem::path handover_socket_path(const std::filesystem::path& data_dir);

enum class SendResult {
    no_primary,  // nobody listens on the socket
    taken,       // the primary acknowledged the launch
    received,    // the primary has the launch but did not confirm it within the time-out
    not_taken,   // connected, but the primary never received the launch
};
SendResult send_launch(const std::filesystem::path& socket, std::uint32_t code,
                       std::string_view payload,
                       std::chrono::milliseconds timeout = kHandoverTimeout);

// The primary's end: serves each connection from a process of the same user on a thread of its own
// (at most kMaxHandoverClients at once), reads the whole message within one deadline, confirms its
// receipt, calls `on_launch`, and acknowledges the launch when that returns true. A slow or silent
// client therefore holds neither the socket nor the launches behind it. Binding replaces a stale
// socket file.
class HandoverListener {
  public:
    using OnLaunch = std::function<bool(const Launch&)>;
    // Throws halvo::Error when the socket cannot be bound.
    static std::shared_ptr<HandoverListener> start(const std::filesystem::path& socket,
                                                   OnLaunch on_launch);
    ~HandoverListener();
    void stop();
    const std::filesystem::path& path() const { return path_; }

  private:
    HandoverListener() = default;
    void loop();
    void serve(int conn);
    void serve_and_close(int conn);

    std::filesystem::path path_;
    OnLaunch on_launch_;
    int listen_fd_ = -1;
    int wake_[2] = {-1, -1};
    struct Thread;
    std::unique_ptr<Thread> thread_;
};

}  // namespace halvo::instance
