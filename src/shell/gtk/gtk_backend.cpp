// The GTK + WebKitGTK shell (windows with web views). Not wired yet: the headless shell stands in.
#include "shell/backend.hpp"

namespace halvo::shell {
std::unique_ptr<Backend> make_gtk_backend_if_available() { return nullptr; }
}  // namespace halvo::shell
