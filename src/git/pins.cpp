// Space repositories made and pinned through libgit2, one bring-up per folder at a time.
#include "git/pins.hpp"

#include <mutex>
#include <system_error>

#include "core/best_effort.hpp"
#include "core/error.hpp"
#include "core/locks.hpp"
#include "git/repository.hpp"
#include "platform/proc.hpp"

namespace halvo::git {

bool core_symlinks_off(const Repository& repo) {
    Config snap;
    if (git_repository_config_snapshot(snap.out(), repo.get()) != 0) return false;
    int value = 1;
    return git_config_get_bool(&value, snap.get(), "core.symlinks") == 0 && value == 0;
}

namespace {

// Writes one boolean into the repository's configuration, with the two failure contexts.
void write_bool(const Repository& repo, const char* key, bool value, const char* open_ctx,
                const char* set_ctx) {
    Config cfg;
    check(git_repository_config(cfg.out(), repo.get()), open_ctx);
    check(git_config_set_bool(cfg.get(), key, value ? 1 : 0), set_ctx);
}

// Both pins; their failures are not the caller's concern.
void pin_both(const Repository& repo) {
    try {
        pin_no_symlinks(repo);
    } catch (const Error&) {
        log_best_effort_failure("halvo_lib::git", "pinning core.symlinks on the Space repo");
    }
    try {
        pin_long_paths(repo);
    } catch (const Error&) {
        log_best_effort_failure("halvo_lib::git", "pinning core.longpaths on the Space repo");
    }
}

bool open_and_pin(const std::filesystem::path& folder) {
    auto repo = try_open_exact(folder);
    if (!repo) return false;
    pin_both(repo);
    return true;
}

Repository try_init(const std::filesystem::path& folder, std::optional<Error>& error) {
    try {
        return init_on_main(folder);
    } catch (Error& e) {
        if (!error) error = std::move(e);
        return {};
    }
}

KeyedLocks<std::string>& folder_locks() {
    static auto* locks = new KeyedLocks<std::string>();
    return *locks;
}

}  // namespace

void pin_no_symlinks(const Repository& repo) {
    if (core_symlinks_off(repo)) return;
    write_bool(repo, "core.symlinks", false, "open repo config to pin core.symlinks",
               "pin core.symlinks = false on the Space repo");
}

void pin_long_paths(const Repository& repo) {
    Config snap;
    if (git_repository_config_snapshot(snap.out(), repo.get()) == 0) {
        int value = 0;
        if (git_config_get_bool(&value, snap.get(), "core.longpaths") == 0 && value != 0) return;
    }
    write_bool(repo, "core.longpaths", true, "open repo config to pin core.longpaths",
               "pin core.longpaths = true on the Space repo");
}

std::string folder_lock_key(const std::filesystem::path& folder) {
    std::string text = folder.string();
    for (auto& c : text)
        if (c == '\\') c = '/';
    std::string key = !text.empty() && text.front() == '/' ? "/" : "";
    std::size_t start = 0;
    while (start <= text.size()) {
        auto end = text.find('/', start);
        if (end == std::string::npos) end = text.size();
        auto part = text.substr(start, end - start);
        if (!part.empty() && part != ".") {
            if (!key.empty() && key.back() != '/') key += '/';
            key += part;
        }
        start = end + 1;
    }
    return key;
}

void set_repo_config_pins(const std::filesystem::path& folder) {
    ensure_init();
    auto lock = folder_locks().get(folder_lock_key(folder));
    std::lock_guard held(*lock);

    if (open_and_pin(folder)) return;
    std::optional<Error> first_error;
    if (auto repo = try_init(folder, first_error)) {
        pin_both(repo);
        return;
    }
    // Another process may have made it meanwhile.
    if (try_open_exact(folder)) {
        open_and_pin(folder);
        return;
    }
    // A crash can leave the configuration locked, which makes every initialisation fail. A lock
    // that a live process holds open is its own, not a crash's: leave it and report the failure.
    auto config_lock = folder / ".git" / "config.lock";
    std::error_code ec;
    auto st = std::filesystem::symlink_status(config_lock, ec);
    if (ec || st.type() == std::filesystem::file_type::not_found) throw *first_error;
    if (!platform::pids_holding_file(config_lock.string()).empty()) throw *first_error;
    std::filesystem::remove(config_lock, ec);
    std::optional<Error> again;
    if (try_init(folder, again)) {
        open_and_pin(folder);
        return;
    }
    if (open_and_pin(folder)) return;
    throw *first_error;
}

}  // namespace halvo::git
