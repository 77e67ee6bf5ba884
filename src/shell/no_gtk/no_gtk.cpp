// Builds without GTK: only the headless shell exists.
#include "shell/backend.hpp"

namespace halvo::shell {
std::unique_ptr<Backend> make_gtk_backend_if_available() { return nullptr; }
void install_desktop_dialogs() {}
}  // namespace halvo::shell
