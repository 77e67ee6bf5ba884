// Engine install status.
#include "engines/install_status.hpp"

#include "engines/engine_lookup.hpp"

namespace halvo::engines {

EngineInstallStatus engine_install_status(paths::EngineKind kind) {
    bool claude = kind == paths::EngineKind::claude;
    EngineInstallStatus s;
    s.kind = claude ? "claudeCode" : "codex";
    s.label = claude ? "Claude Code" : "Codex";
    s.pinned_version = paths::pinned_engine_version(kind);
    s.docs_url = claude ? HALVO_CLAUDE_DOCS_URL : HALVO_CODEX_DOCS_URL;
    s.download_urls =
        claude ? std::vector<std::string>{HALVO_CLAUDE_DOWNLOAD_URL}
               : std::vector<std::string>{HALVO_CODEX_DOWNLOAD_URL, HALVO_CODEX_HOST_DOWNLOAD_URL};
    s.version_dir = paths::pinned_engine_dir(kind);
    auto found = engine_search_dirs(claude ? "HALVO_CLAUDE_BIN" : "HALVO_CODEX_BIN",
                                    claude ? "claude" : "codex");
    s.installed = found.has_value();
    if (found) {
        s.program = found->string();
        auto managed = managed_executable(kind);
        // Compared component by component.
        s.managed = managed && managed->lexically_normal() == found->lexically_normal();
    }
    s.on_path = find_on_path(claude ? "claude" : "codex").has_value();
    return s;
}

std::vector<EngineInstallStatus> engine_install_statuses() {
    return {engine_install_status(paths::EngineKind::claude),
            engine_install_status(paths::EngineKind::codex)};
}

}  // namespace halvo::engines
