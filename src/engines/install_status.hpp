// The engine install status records answered by `engines_overview` and `engines_install`: one per
// engine, Claude Code first, computed afresh on every call.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "core/record.hpp"
#include "paths/paths.hpp"

namespace halvo::engines {

struct EngineInstallStatus {
    std::string kind;   // "claudeCode" or "codex"
    std::string label;  // "Claude Code" or "Codex"
    bool installed = false;
    bool managed = false;
    std::string pinned_version;
    std::optional<std::string> program;
    bool on_path = false;
    std::vector<std::string> download_urls;
    std::string version_dir;
    std::string docs_url;
};
HALVO_RECORD(EngineInstallStatus, HALVO_F("kind", kind), HALVO_F("label", label),
             HALVO_F("installed", installed), HALVO_F("managed", managed),
             HALVO_F("pinnedVersion", pinned_version), HALVO_F("program", program),
             HALVO_F("onPath", on_path), HALVO_F("downloadUrls", download_urls),
             HALVO_F("versionDir", version_dir), HALVO_F("docsUrl", docs_url))

EngineInstallStatus engine_install_status(paths::EngineKind kind);
// Claude Code, then Codex.
std::vector<EngineInstallStatus> engine_install_statuses();

}  // namespace halvo::engines
