// The organisation policy refresh: the account record's `policy` into the policy cache of the
// session's account scope.
#pragma once

#include "cloud/session.hpp"

namespace halvo::account {

// `fetch_org_policy`: never fails. Signed out: nothing. The record cannot be had: the cache keeps
// what it holds. No `policy` (absent or null): the default policy is stored for the scope. A
// `policy` that does not read (a wrong type, a value this build does not know) is logged and the
// cache keeps what it holds, so a policy is never relaxed because it could not be understood.
void fetch_org_policy(cloud::SessionAccess& access);

}  // namespace halvo::account
