// Session stores and the choice between them.
#include "session/store.hpp"

#include <chrono>
#include <cstdint>
#include <map>
#include <mutex>
#include <set>
#include <shared_mutex>

#include "core/error.hpp"
#include "core/log.hpp"
#include "core/text.hpp"
#include "paths/smoke.hpp"
#include "platform/env.hpp"
#include "platform/folders.hpp"
#include "platform/fs.hpp"
#include "session/vault.hpp"

namespace halvo::session {
namespace {

std::shared_mutex cache_mu;
std::map<std::string, Session> cache;
// Advanced by every save and clear of a label: a read of the backing store that raced one of them
// must not put the older value it read back into the cache.
std::map<std::string, std::uint64_t> cache_versions;

std::uint64_t version_of(const std::string& label) {
    std::shared_lock lk(cache_mu);
    auto it = cache_versions.find(label);
    return it == cache_versions.end() ? 0 : it->second;
}

// Serialises writes and removals of session files within the process.
std::mutex file_mu;

// An organisation id becomes part of a file name: anything but letters, digits, "-", "_" and "."
// is percent-encoded, so an id can never name another folder.
std::string file_safe(const std::string& org) {
    std::string out;
    for (unsigned char c : org) {
        if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
            c == '-' || c == '_' || c == '.')
            out.push_back(static_cast<char>(c));
        else
            out += "%" + text::hex_lower(&c, 1);
    }
    return out;
}

// A damaged session file is said once per process and copied beside itself (owner-only), so the
// evidence outlives the next sign-in, which writes the file anew.
void note_damaged_session_file(const std::filesystem::path& path, const std::string& content,
                               const std::exception& e) {
    static std::mutex mu;
    static std::set<std::string> noted;
    {
        std::lock_guard lk(mu);
        if (!noted.insert(path.string() + '\0' + content).second) return;
    }
    auto secs = std::chrono::duration_cast<std::chrono::seconds>(
                    std::chrono::system_clock::now().time_since_epoch())
                    .count();
    auto aside = path;
    aside += ".damaged-" + std::to_string(secs);
    std::string kept;
    try {
        platform::write_file_atomic(aside, content,
                                    platform::WriteOptions{.mode = 0600, .exclusive = true});
        kept = "kept a copy as " + aside.string();
    } catch (const std::exception& copy_error) {
        kept = std::string("no copy kept (") + copy_error.what() + ")";
    }
    log::get("halvo_lib::session")
        ->warn("the session file {} is damaged ({}); {}", path.string(), display_chain(e), kept);
}

}  // namespace

void KeychainSessionStore::save(const Session& s) {
    keychain_set(*desktop_credential_vault(), entry_, session_to_json(s));
}

std::optional<Session> KeychainSessionStore::load() {
    auto text = keychain_get(*desktop_credential_vault(), entry_);
    if (!text) return std::nullopt;
    return session_from_json(*text);
}

void KeychainSessionStore::clear() {
    keychain_delete(*desktop_credential_vault(), entry_);
}

void FileSessionStore::save(const Session& s) {
    std::lock_guard lk(file_mu);
    auto dir = path_.parent_path();
    std::error_code ec;
    if (!dir.empty()) std::filesystem::create_directories(dir, ec);
    if (ec) throw Error("create " + dir.string() + ": " + ec.message());
    platform::write_file_atomic(path_, session_to_json(s), platform::WriteOptions{.mode = 0600});
}

std::optional<Session> FileSessionStore::load() {
    std::error_code ec;
    if (!std::filesystem::exists(std::filesystem::symlink_status(path_, ec))) {
        if (!ec || ec == std::errc::no_such_file_or_directory) return std::nullopt;
    }
    auto text = platform::read_file(path_);
    if (!text) throw Error("read " + path_.string() + ": unreadable");
    try {
        return session_from_json(*text);
    } catch (const std::exception& e) {
        note_damaged_session_file(path_, *text, e);
        throw;
    }
}

void FileSessionStore::clear() {
    std::lock_guard lk(file_mu);
    std::error_code ec;
    std::filesystem::remove(path_, ec);
    if (ec && ec != std::errc::no_such_file_or_directory)
        throw Error("remove " + path_.string() + ": " + ec.message());
}

void CachedSessionStore::save(const Session& s) {
    inner_->save(s);
    std::unique_lock lk(cache_mu);
    cache[key_] = s;
    ++cache_versions[key_];
}

std::optional<Session> CachedSessionStore::load() {
    {
        std::shared_lock lk(cache_mu);
        if (auto it = cache.find(key_); it != cache.end()) return it->second;
    }
    auto version = version_of(key_);
    auto s = inner_->load();
    if (s) {
        std::unique_lock lk(cache_mu);
        if (cache_versions[key_] == version) cache[key_] = *s;
    }
    return s;
}

std::optional<Session> CachedSessionStore::load_fresh() {
    auto version = version_of(key_);
    auto s = inner_->load_fresh();
    std::unique_lock lk(cache_mu);
    if (cache_versions[key_] != version) return s;
    if (s)
        cache[key_] = *s;
    else
        cache.erase(key_);
    return s;
}

void CachedSessionStore::clear() {
    inner_->clear();
    std::unique_lock lk(cache_mu);
    cache.erase(key_);
    ++cache_versions[key_];
}

void clear_session_cache() {
    std::unique_lock lk(cache_mu);
    cache.clear();
}

std::filesystem::path org_session_file(const std::filesystem::path& base, const std::string& org) {
    auto stem = base.stem().string();
    if (stem.empty()) stem = "dev-session";
    auto ext = base.extension().string();
    ext = ext.empty() ? "json" : ext.substr(1);
    return base.parent_path() / (stem + "." + file_safe(org) + "." + ext);
}

std::shared_ptr<CachedSessionStore> session_store(const std::optional<std::string>& org) {
    std::optional<std::filesystem::path> base;
    if (paths::smoke_boot_enabled()) {
        base = paths::smoke_dir() / "session.json";
    } else if (auto v = platform::env_override("HALVO_SESSION_STORE")) {
        if (*v == "file") {
            auto home = platform::home_folder();
            base = (home ? *home : platform::temp_folder()) / ".halvo" / "dev-session.json";
        } else if (text::starts_with(*v, "file:")) {
            base = std::filesystem::path(v->substr(5));
        }
    }
    std::shared_ptr<SessionStore> inner;
    if (base) {
        inner = std::make_shared<FileSessionStore>(org ? org_session_file(*base, *org) : *base);
    } else {
        inner = std::make_shared<KeychainSessionStore>(org ? "workos-session:" + *org
                                                           : "workos-session");
    }
    auto label = inner->label();
    // Vault entries are cached per data folder, whose vault holds them.
    std::string key;
    if (!base) {
        auto data = platform::user_data_folder();
        key = (data ? data->string() : std::string()) + '\n' + label;
    }
    return std::make_shared<CachedSessionStore>(std::move(label), std::move(inner), std::move(key));
}

}  // namespace halvo::session
