// The test-only loopback transport of the page bridge: lets the unchanged front end run in a
// browser against the real back end. Built only with the CMake option HALVO_TEST_BRIDGE (never in a
// package). On 127.0.0.1 at a random port, with a random key:
//   POST /invoke {"label", "key", "cmd", "args"}
//        -> {"ok": true, "value": ...} | {"ok": false, "error": TEXT}
//   GET  /events?key=KEY[&label=LABEL]  WebSocket carrying {"event", "payload"} sent to that label
//   POST /index-workspace {"key", "workspaceId"}  starts the app's index pass of that workspace
//   GET  /app/PATH  the asset store's answer with the page's development policy
#pragma once

#include <memory>
#include <string>

#include "shell/shell.hpp"

namespace halvo::testbridge {

class LoopbackBridge {
  public:
    // Starts serving for the application; throws halvo::Error when it cannot listen.
    static std::unique_ptr<LoopbackBridge> start(const shell::AppHandle& app, std::string policy);
    ~LoopbackBridge();
    LoopbackBridge(const LoopbackBridge&) = delete;
    LoopbackBridge& operator=(const LoopbackBridge&) = delete;

    std::string url() const;  // "http://127.0.0.1:PORT"
    const std::string& key() const;
    // Writes {"url", "key"} to the file, mode 0600.
    void write_bridge_file(const std::string& path) const;

  private:
    struct Impl;
    explicit LoopbackBridge(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> impl_;
};

// Registers the start-up hook: when HALVO_TEST_BRIDGE_FILE names a path, the application starts the
// bridge and writes the file once its event loop runs.
void install();

}  // namespace halvo::testbridge
