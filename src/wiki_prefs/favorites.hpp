// Favourites across Spaces: one Space's local favourites sent to the cloud, and the cloud's
// favourites written into the local tree order, each document favourite moved to the Space that
// holds the document here.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "cloud/session.hpp"
#include "core/ids.hpp"
#include "db/pool.hpp"

namespace halvo::wiki_prefs {

// The Space's favourite item keys in favourites order (positions, then tree order, then key).
std::vector<std::string> favorite_keys(const db::Pool& pool, const Uuid& space);

// PUT "/me/wiki-prefs/{space}/favorites" with {"keys": [...]}; the answer is read and dropped.
void push_favorites(cloud::SessionAccess& access, const Uuid& space,
                    const std::vector<std::string>& keys);

// The cloud map (Space id text to item keys) written into the local rows in one transaction;
// answers the Spaces whose local favourites changed, ascending. With `keep_local`, local
// favourites the cloud does not list stay at the end of their Space's list. Afterwards every
// corrected list and every local list the cloud lacks is pushed; a failed push is written to the
// standard error stream and the rest go on.
std::vector<Uuid> hydrate_favorites(cloud::SessionAccess& access, const db::Pool& pool,
                                    const std::map<std::string, std::vector<std::string>>& cloud,
                                    bool keep_local);

}  // namespace halvo::wiki_prefs
