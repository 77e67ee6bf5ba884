// Starting the server with up to three attempts: the major check before anything is touched, the
// exact-version check of the prepared server, the archive marker, and the evidence of a failure.
#pragma once

#include <filesystem>
#include <memory>
#include <string>

#include "db/server.hpp"
#include "db/sweep.hpp"

namespace halvo::db {

// Returns the running server's handle (its settings carry the port), or throws: the major or
// version mismatch text, or the attempt's error under the evidence text after three attempts.
std::unique_ptr<PgServer> start_with_retries(const ServerSettings& settings,
                                             const std::filesystem::path& data_dir,
                                             const Sleeper& sleep = real_sleeper());

}  // namespace halvo::db
