// Test helpers: a headless application around a command table and a blocking call of one command.
#pragma once

#include <chrono>
#include <future>
#include <memory>
#include <ostream>
#include <string>

#include <gtest/gtest.h>

#include "dispatch/dispatcher.hpp"
#include "dispatch/registry.hpp"
#include "shell/backend.hpp"

namespace halvo::dispatch::testing {

struct Answer {
    bool ok = false;
    std::string body;
    bool operator==(const Answer&) const = default;
};
inline void PrintTo(const Answer& a, std::ostream* os) {
    *os << (a.ok ? "ok " : "err ") << a.body;
}

// A frozen table with the commands that the given register functions add (a test registers only
// the modules it calls).
template <class... Fns>
Table registered(Fns... register_fns) {
    Registry registry;
    (register_fns(registry), ...);
    return registry.freeze();
}
template <class... Fns>
shell::InvokeHandler handler_of(Fns... register_fns) {
    return make_invoke_handler(registered(register_fns...));
}

// `ctx`: the application context the commands reach their services through (context_helpers.hpp).
inline shell::AppHandle make_app(shell::InvokeHandler handler, shell::SetupFn setup = {},
                                 std::shared_ptr<context::AppContext> ctx = nullptr) {
    shell::Builder b;
    b.window({.label = "main"}).window({.label = "side"}).invoke_handler(std::move(handler));
    if (setup) b.setup(std::move(setup));
    if (ctx) b.context(std::move(ctx));
    return b.build(shell::make_headless_backend());
}

// Calls a command as a page would and waits for its one answer (a second answer fails the test).
inline Answer call(const shell::AppHandle& app, shell::InvokeRequest req) {
    auto promise = std::make_shared<std::promise<Answer>>();
    auto fut = promise->get_future();
    auto answered = std::make_shared<std::atomic<int>>(0);
    app.invoke(std::move(req),
               shell::InvokeResponder([promise, answered](bool ok, std::string body) {
                   if (answered->fetch_add(1) == 0)
                       promise->set_value(Answer{ok, std::move(body)});
                   else
                       ADD_FAILURE() << "a call was answered twice";
               }));
    if (fut.wait_for(std::chrono::seconds(20)) != std::future_status::ready) {
        ADD_FAILURE() << "no answer";
        return {};
    }
    return fut.get();
}

inline Answer call(const shell::AppHandle& app, const std::string& name, const std::string& payload,
                   const std::string& window = "main") {
    return call(app,
                shell::InvokeRequest{.command = name, .payload = payload, .window_label = window});
}

inline Answer ok(std::string body) {
    return {true, std::move(body)};
}
inline Answer err(std::string body) {
    return {false, std::move(body)};
}

}  // namespace halvo::dispatch::testing
