// The application context as an application handle carries it.
#include "context/app_context.hpp"

namespace halvo::context {

AppContext* of(const shell::AppHandle& app) {
    return app.valid() ? app.context() : nullptr;
}

}  // namespace halvo::context
