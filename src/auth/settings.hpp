// Where sign-in talks to: the identity service's base address and client id, the redirect URI,
// the loopback port and the browser wait (the last two are settings so tests can move them).
#pragma once

#include <chrono>
#include <string>

#include "core/clock.hpp"

namespace halvo::auth {

inline constexpr int kLoopbackPort = 4280;
inline constexpr const char* kDefaultRedirectUri = "http://127.0.0.1:4280/callback";

// The identity service's base address: the build's value; tests point it at a fake through
// WORKOS_API_URL, honoured only while HALVO_UNSAFE_ENV allows overrides.
std::string workos_api_url();
// WORKOS_CLIENT_ID's override, else the built-in client id.
std::string workos_client_id();
// WORKOS_REDIRECT_URI's override, else the loopback callback address.
std::string workos_redirect_uri();
// CLOUD_URL's override, else the built-in cloud base URL.
std::string cloud_base_url();

struct SignInConfig {
    // The port the sign-in's loopback listener binds on 127.0.0.1.
    int loopback_port = kLoopbackPort;
    // How long the sign-in waits for the browser to come back.
    std::chrono::milliseconds browser_wait{std::chrono::seconds(300)};
    // Per-attempt limit of a refresh exchange and the waits between its attempts.
    std::chrono::milliseconds refresh_timeout{8'000};
    std::chrono::milliseconds retry_waits[2] = {std::chrono::seconds(1), std::chrono::seconds(3)};
    // Limit of the authorisation-code and organisation exchanges, so a hung identity service
    // cannot hold a sign-in or a switch until the person gives up.
    std::chrono::milliseconds exchange_timeout{30'000};
    // A token this process obtained by a refresh within this window is not refreshed again when
    // the cloud refuses it: a route that answers 401 for another reason must not rotate the
    // refresh token on every call.
    std::chrono::seconds refused_refresh_window{60};
    // The clock of that window.
    Clock* clock = &system_clock();
};
// The process-wide settings; tests change them before they start a sign-in.
SignInConfig& sign_in_config();

}  // namespace halvo::auth
