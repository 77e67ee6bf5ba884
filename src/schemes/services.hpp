// What the schemes need of other subsystems, as small interfaces that the application wires at
// start-up: the Space directory (project rows, the Space folder, the file index) and the HTML app
// bridge (its embedded runtime files and its calls). Set together in the application context.
#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/ids.hpp"
#include "shell/shell.hpp"

namespace halvo::schemes {

// The project and Space rows the schemes read. Every call may fail with a halvo::Error whose
// display text is fit for the user.
class SpaceDirectory {
  public:
    virtual ~SpaceDirectory() = default;
    // The Space folder of the project: its own root path when set, else the workspace root joined
    // with the project slug (`project_root`).
    virtual std::string project_root(const Uuid& project) = 0;
    // The project's `space_kind` ("personal" for the Personal Space); fails without a row
    // (read through `project_by_id`).
    virtual std::string project_space_kind(const Uuid& project) = 0;
    // True when the project's `remote_kind` is "halvo": the Space synchronises with the
    // application's own cloud (`space_remote_kind`).
    virtual bool space_remote_kind(const Uuid& project) = 0;
    // `local_only` of the `files` row whose key matches the Space-relative path (NFC, lower case),
    // nothing without a row (`get_indexed_file_by_key`).
    virtual std::optional<bool> indexed_file_local_only(const Uuid& project,
                                                        const std::string& rel_path) = 0;
    // True when the project's `access_lost_at` is set.
    virtual bool access_lost(const Uuid& project) = 0;
};

// One call of the HTML app bridge from a preview page.
struct BridgeCall {
    Uuid project;
    // Every segment of the request, and the position of the `_kaddis` segment in it (the segments
    // before it are the folder of the calling page).
    std::vector<std::string> segments;
    std::size_t kaddis_index = 0;
    // The segments after `api` (namespace and verb).
    std::vector<std::string> api_segments;
    const shell::SchemeRequest* request = nullptr;
};

class HtmlAppBridge {
  public:
    virtual ~HtmlAppBridge() = default;
    // A file of the embedded HTML-app runtime named by the segments after `_kaddis`: 200 with the
    // file, or an empty 404 when there is none.
    virtual shell::SchemeResponse runtime_file(const std::vector<std::string>& segments) = 0;
    // Runs a bridge call and builds its response: 200 with the JSON value, or the error's response.
    virtual shell::SchemeResponse handle_bridge_request(const BridgeCall& call) = 0;
};

// Managed state read by the scheme handlers. Without a directory every project is unknown (404);
// without a bridge the runtime and the bridge answer with an empty 404.
struct SchemeServices {
    std::shared_ptr<SpaceDirectory> spaces;
    std::shared_ptr<HtmlAppBridge> bridge;
};

}  // namespace halvo::schemes
