// Space repositories made and pinned through libgit2, one bring-up per folder at a time.
#include "spaces/repo_pins.hpp"

#include <git2.h>

#include <memory>
#include <mutex>
#include <system_error>

#include "core/error.hpp"
#include "core/locks.hpp"

namespace halvo::spaces {
namespace {

struct RepoFree {
    void operator()(git_repository* r) const { git_repository_free(r); }
};
struct ConfigFree {
    void operator()(git_config* c) const { git_config_free(c); }
};
using Repo = std::unique_ptr<git_repository, RepoFree>;
using Config = std::unique_ptr<git_config, ConfigFree>;

std::string last_git_message() {
    const git_error* e = git_error_last();
    return e && e->message ? e->message : "unknown libgit2 error";
}

Repo open_exact(const std::filesystem::path& folder) {
    git_repository* r = nullptr;
    if (git_repository_open_ext(&r, folder.c_str(), GIT_REPOSITORY_OPEN_NO_SEARCH, nullptr) != 0)
        return nullptr;
    return Repo(r);
}

// Initialises a repository in the folder with HEAD on `main`; the error text on failure.
Repo init_repo(const std::filesystem::path& folder, std::string& error) {
    git_repository_init_options opts = GIT_REPOSITORY_INIT_OPTIONS_INIT;
    opts.flags |= GIT_REPOSITORY_INIT_MKPATH;
    opts.initial_head = "main";
    git_repository* r = nullptr;
    if (git_repository_init_ext(&r, folder.c_str(), &opts) != 0) {
        error = last_git_message();
        return nullptr;
    }
    return Repo(r);
}

// `core_symlinks_off`: the configuration holds `core.symlinks` and it reads false.
bool core_symlinks_off(git_repository* repo) {
    git_config* snap = nullptr;
    if (git_repository_config_snapshot(&snap, repo) != 0) return false;
    Config held(snap);
    int value = 1;
    return git_config_get_bool(&value, snap, "core.symlinks") == 0 && value == 0;
}

// Writes one boolean into the repository's configuration, with the two failure contexts.
void write_bool(git_repository* repo, const char* key, bool value, const char* open_ctx,
                const char* set_ctx) {
    git_config* cfg = nullptr;
    if (git_repository_config(&cfg, repo) != 0) throw Error(last_git_message()).context(open_ctx);
    Config held(cfg);
    if (git_config_set_bool(cfg, key, value ? 1 : 0) != 0)
        throw Error(last_git_message()).context(set_ctx);
}

// `pin_no_symlinks`
void pin_no_symlinks(git_repository* repo) {
    if (core_symlinks_off(repo)) return;
    write_bool(repo, "core.symlinks", false, "open repo config to pin core.symlinks",
               "pin core.symlinks = false on the Space repo");
}

// `pin_long_paths`
void pin_long_paths(git_repository* repo) {
    git_config* snap = nullptr;
    if (git_repository_config_snapshot(&snap, repo) == 0) {
        Config held(snap);
        int value = 0;
        if (git_config_get_bool(&value, snap, "core.longpaths") == 0 && value != 0) return;
    }
    write_bool(repo, "core.longpaths", true, "open repo config to pin core.longpaths",
               "pin core.longpaths = true on the Space repo");
}

// Both pins; their failures are not the caller's concern.
void pin_both(git_repository* repo) {
    try {
        pin_no_symlinks(repo);
    } catch (const Error&) {
    }
    try {
        pin_long_paths(repo);
    } catch (const Error&) {
    }
}

bool open_and_pin(const std::filesystem::path& folder) {
    auto repo = open_exact(folder);
    if (!repo) return false;
    pin_both(repo.get());
    return true;
}

KeyedLocks<std::string>& folder_locks() {
    static KeyedLocks<std::string> locks;
    return locks;
}

}  // namespace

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
    git_libgit2_init();
    struct Shutdown {
        ~Shutdown() { git_libgit2_shutdown(); }
    } shutdown;
    auto lock = folder_locks().get(folder_lock_key(folder));
    std::lock_guard held(*lock);

    if (open_and_pin(folder)) return;
    std::string first_error;
    if (auto repo = init_repo(folder, first_error)) {
        pin_both(repo.get());
        return;
    }
    // Another process may have made it meanwhile.
    if (open_exact(folder)) {
        open_and_pin(folder);
        return;
    }
    // A crash can leave the configuration locked, which makes every initialisation fail.
    auto config_lock = folder / ".git" / "config.lock";
    std::error_code ec;
    auto st = std::filesystem::symlink_status(config_lock, ec);
    if (ec || st.type() == std::filesystem::file_type::not_found) throw Error(first_error);
    std::filesystem::remove(config_lock, ec);
    std::string again;
    if (auto repo = init_repo(folder, again)) {
        repo.reset();
        open_and_pin(folder);
        return;
    }
    if (open_and_pin(folder)) return;
    throw Error(first_error);
}

}  // namespace halvo::spaces
