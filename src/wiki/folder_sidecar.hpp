// The folder sidecar ".folder.yaml": a folder's icon, icon colour and archive flag, read from and
// written into the folder itself so they travel with the Space like any other file.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "db/pool.hpp"
#include "identity/identity.hpp"
#include "records/vault.hpp"
#include "wiki/doc_services.hpp"
#include "wiki/space_context.hpp"

namespace halvo::wiki {

inline constexpr const char* kFolderSidecarName = ".folder.yaml";

// The sidecar's Space-relative path for a folder ("/" trimmed; the root's is ".folder.yaml").
std::string folder_sidecar_rel(std::string_view folder_rel);

// `read_folder_meta`: the sidecar of the folder, `path` set to `folder_rel` as given (the JSON form
// `FolderAppearance`); nothing when the file is missing, not a regular file (a link is not
// followed), not UTF-8 or not a mapping of the known keys with a boolean `archived`.
std::optional<records::FolderAppearance> read_folder_meta(const std::filesystem::path& space_folder,
                                                          const std::string& folder_rel);

// `write_folder_meta`: writes the sidecar (atomically, through the guarded Space write: a link on
// the way is refused and the temporary name is one the watcher ignores) and indexes it, or, with
// nothing left to store, removes it and forgets it in the index and repository. The folder itself
// must exist. Throws the first error met.
void write_folder_meta(const DocServices& svc, const db::Pool& pool, const SpaceContext& ctx,
                       const identity::LocalUser& person, const std::string& folder_rel,
                       const std::optional<std::string>& icon,
                       const std::optional<std::string>& icon_color, bool archived);

// The two commands' bodies (`dir_rel` as sent): the appearance replaced with the archive flag kept,
// and the archive flag set with the appearance kept. The root is refused.
void set_folder_appearance(const DocServices& svc, const db::Pool& pool, const Uuid& space_id,
                           const std::string& dir_rel, const std::optional<std::string>& icon,
                           const std::optional<std::string>& icon_color);
void set_folder_archived(const DocServices& svc, const db::Pool& pool, const Uuid& space_id,
                         const std::string& dir_rel, bool archived);

}  // namespace halvo::wiki
