// Test helpers: an application context with the services a test's commands reach.
#pragma once

#include <memory>

#include "cloud/session.hpp"
#include "context/app_context.hpp"
#include "db/app_state.hpp"

namespace halvo::dispatch::testing {

// A context whose local index is `index` and whose cloud calls use the stored sessions (more
// services can be set on it before the app is built).
inline std::shared_ptr<context::AppContext> context_with(std::shared_ptr<db::AppState> index) {
    auto ctx = std::make_shared<context::AppContext>();
    ctx->index.set(std::move(index));
    ctx->cloud_session.set(std::make_shared<cloud::StoredSessionAccess>());
    return ctx;
}

}  // namespace halvo::dispatch::testing
