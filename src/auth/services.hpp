// What the sign-in module gives the rest of the process at start-up: the stored session and its
// refresh for the cloud client and for the boot identity sync.
#pragma once

namespace halvo::auth {

// Installs the session access of the cloud client and the refresh of the boot identity sync.
void install_sign_in_services();

}  // namespace halvo::auth
