// Smoke-test mode: switched on by KADDIS_SMOKE_BOOT; keeps the run's state in a throw-away
// directory and reports one OK or FAIL line on standard error (and in KADDIS_SMOKE_OUT when set).
#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace halvo::paths {

// KADDIS_SMOKE_BOOT holds a non-blank value (any, "0" included). Read on every call.
bool smoke_boot_enabled();
// The throw-away directory: KADDIS_SMOKE_DIR, else <tmp>/kaddis-smoke-<pid>. Decided and created
// once per process; the default one is created owner-only and refused when someone else owns it.
const std::filesystem::path& smoke_dir();
// Removes the default throw-away directory with everything in it (the server install and data
// among them) when this process made it; a KADDIS_SMOKE_DIR given by the caller stays. Called by
// the ordinary exit, once the server has stopped.
void remove_default_smoke_dir();

inline constexpr const char* kSmokeOkDetail =
    "embedded Postgres up, migrations applied, main window served the bundle";
inline constexpr const char* kSmokeTimeoutDetail = "main window did not finish loading within 180s";

void report_smoke_result(bool success, const std::string& detail);
void report_smoke_secondary();

// KADDIS_SMOKE_HOLD_MS read as specified: nothing when unset, unreadable or zero; at most 120000.
std::optional<long> smoke_hold_ms();

}  // namespace halvo::paths
