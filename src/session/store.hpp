// Session stores: where the session of an organisation is kept (the credential vault, or a file in
// smoke-test mode or when HALVO_SESSION_STORE asks for one), and the process-wide session cache.
#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "session/session.hpp"

namespace halvo::session {

class SessionStore {
  public:
    virtual ~SessionStore() = default;
    virtual void save(const Session& s) = 0;
    virtual std::optional<Session> load() = 0;
    // A load that bypasses any cache.
    virtual std::optional<Session> load_fresh() = 0;
    // Removing nothing is a success.
    virtual void clear() = 0;
    virtual std::string label() const = 0;
};

class KeychainSessionStore : public SessionStore {
  public:
    explicit KeychainSessionStore(std::string entry) : entry_(std::move(entry)) {}
    void save(const Session& s) override;
    std::optional<Session> load() override;
    std::optional<Session> load_fresh() override { return load(); }
    void clear() override;
    std::string label() const override { return entry_; }

  private:
    std::string entry_;
};

// The session as compact JSON in one file, written atomically and owner-only.
class FileSessionStore : public SessionStore {
  public:
    explicit FileSessionStore(std::filesystem::path path) : path_(std::move(path)) {}
    void save(const Session& s) override;
    std::optional<Session> load() override;
    std::optional<Session> load_fresh() override { return load(); }
    void clear() override;
    std::string label() const override { return path_.string(); }
    const std::filesystem::path& path() const { return path_; }

  private:
    std::filesystem::path path_;
};

// Forwards to the inner store and keeps the last known session per cache key (by default the
// label) in one process-wide map.
class CachedSessionStore : public SessionStore {
  public:
    CachedSessionStore(std::string label, std::shared_ptr<SessionStore> inner,
                       std::string cache_key = {})
        : label_(std::move(label)),
          key_(cache_key.empty() ? label_ : std::move(cache_key)),
          inner_(std::move(inner)) {}
    void save(const Session& s) override;
    std::optional<Session> load() override;
    std::optional<Session> load_fresh() override;
    void clear() override;
    std::string label() const override { return label_; }
    const SessionStore& inner() const { return *inner_; }

  private:
    std::string label_;
    std::string key_;
    std::shared_ptr<SessionStore> inner_;
};

// Empties the process-wide session cache (tests).
void clear_session_cache();

// The file of an organisation next to the base file: "<stem>.<org>.<extension>".
std::filesystem::path org_session_file(const std::filesystem::path& base, const std::string& org);

// The store of the organisation (or the unscoped one), wrapped in the session cache. Never fails
// and reads nothing stored.
std::shared_ptr<CachedSessionStore> session_store(const std::optional<std::string>& org);

}  // namespace halvo::session
