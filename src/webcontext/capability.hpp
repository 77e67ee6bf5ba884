// Which shell operations each window may call: five window groups by label pattern, the access
// table they resolve into, the opener's scopes, and the admission of a page's named call.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace halvo::webcontext {

// A label pattern matched against the whole label: "*" is any run of characters, all else itself.
bool label_matches(std::string_view pattern, std::string_view label);

struct AccessEntry {
    std::optional<std::uint64_t> scope_id;
    std::vector<std::string> windows;   // label patterns
    std::vector<std::string> webviews;  // empty in every entry
    bool local = true;                  // every entry admits the application's own pages only
};

struct ScopeLists {
    std::vector<std::string> allow;  // JSON texts of the scope objects
    std::vector<std::string> deny;
};

struct CommandAccess {
    // Operation identifier ("facility|operation") to its entries, in group order.
    std::map<std::string, std::vector<AccessEntry>> allowed;
    std::map<std::string, std::vector<AccessEntry>> denied;  // empty
    std::map<std::uint64_t, ScopeLists> command_scopes;
    std::map<std::string, ScopeLists> global_scopes;  // by facility
    bool app_manifest = false;
};

CommandAccess build_command_access();

// Whether a call's name is one of the shell's own operations (as opposed to an application
// command).
bool is_shell_operation(std::string_view name);

struct Caller {
    std::string window_label;
    std::string webview_label;
    bool local = true;       // a page of the application's own front end
    std::string remote_url;  // the page's URL when not local
};

struct Admission {
    bool admitted = false;
    std::vector<const AccessEntry*> entries;
    std::string error;  // "Command X not allowed by ACL" when refused
};

Admission admit(const CommandAccess& access, std::string_view name, const Caller& caller);

// The opener's scopes: opening a path only below the four folders, opening a URL only with the
// schemes mailto, tel, http or https. Nothing when allowed, else the refusal text.
std::optional<std::string> check_open_path(const CommandAccess& access, const Admission& admission,
                                           const std::string& path, const std::string& home,
                                           const std::optional<std::string>& with = std::nullopt);
std::optional<std::string> check_open_url(const CommandAccess& access, const std::string& url,
                                          const std::optional<std::string>& with = std::nullopt);

}  // namespace halvo::webcontext
