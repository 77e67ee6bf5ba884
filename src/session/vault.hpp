// The credential vault: secrets of any length under an entry name of the service
// "ai.halvo.desktop", cut into chunks of at most 1200 UTF-16 units. On Linux the entries live in
// the desktop's Secret Service when one runs, else in an owner-only folder of files written
// atomically. Tests work on vaults of their own.
#pragma once

#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace halvo::session {

inline constexpr const char* kVaultService = "ai.halvo.desktop";
inline constexpr std::size_t kChunkUnits = 1200;
inline constexpr std::size_t kMaxChunks = 64;

// One credential per entry name (get, set, remove), and secrets cut into pieces over them. Errors
// are halvo::Error; a missing entry is nothing for a read and success for a delete.
class CredentialVault {
  public:
    virtual ~CredentialVault() = default;
    virtual std::optional<std::string> get(const std::string& name) = 0;
    virtual void set(const std::string& name, const std::string& secret) = 0;
    virtual void remove(const std::string& name) = 0;

    // Chunked secrets, called under the vault lock. The default layout: piece 0 under the name,
    // piece i under the name, "~chunk:" and i; pieces written last to first, leftovers of a longer
    // earlier secret removed afterwards; a read stops at the first missing piece.
    virtual std::optional<std::string> get_secret(const std::string& name);
    virtual void set_secret(const std::string& name, const std::vector<std::string>& pieces);
    virtual void remove_secret(const std::string& name);

    // Held around every chunked operation, so two writers of one name never interleave.
    std::mutex& secret_lock() { return secret_mu_; }

  private:
    std::mutex secret_mu_;
};

class MemoryCredentialVault : public CredentialVault {
  public:
    std::optional<std::string> get(const std::string& name) override;
    void set(const std::string& name, const std::string& secret) override;
    void remove(const std::string& name) override;
    // Entry names in order (tests).
    std::vector<std::string> names() const;

  private:
    mutable std::mutex mu_;
    std::map<std::string, std::string> entries_;
};

// Files named by the base64url form of "<entry>.<service>", 0600 in a 0700 folder; an entry (or
// the folder) that is a symbolic link is refused. A chunked secret is written as a generation: its
// chunk files carry the generation in their names, and the first piece, written last and
// atomically with the generation and piece count before it, switches readers from the old
// generation to the new one, so a crash never shows a mix of old and new chunks.
class FileCredentialVault : public CredentialVault {
  public:
    explicit FileCredentialVault(std::filesystem::path dir) : dir_(std::move(dir)) {}
    std::optional<std::string> get(const std::string& name) override;
    void set(const std::string& name, const std::string& secret) override;
    void remove(const std::string& name) override;
    std::optional<std::string> get_secret(const std::string& name) override;
    void set_secret(const std::string& name, const std::vector<std::string>& pieces) override;
    void remove_secret(const std::string& name) override;
    const std::filesystem::path& dir() const { return dir_; }

  private:
    std::filesystem::path file_of(const std::string& name) const;
    std::filesystem::path dir_;
};

// The desktop's Secret Service (GNOME Keyring, KWallet) through libsecret: one item per entry,
// attributes "service" ("ai.halvo.desktop") and "username" (the entry name). Secrets that an
// earlier run kept in the file vault move into the keyring the first time they are read.
class SecretServiceVault : public CredentialVault {
  public:
    explicit SecretServiceVault(std::shared_ptr<FileCredentialVault> earlier = nullptr)
        : earlier_(std::move(earlier)) {}
    std::optional<std::string> get(const std::string& name) override;
    void set(const std::string& name, const std::string& secret) override;
    void remove(const std::string& name) override;
    std::optional<std::string> get_secret(const std::string& name) override;
    void remove_secret(const std::string& name) override;

  private:
    std::shared_ptr<FileCredentialVault> earlier_;
};

// Whether a Secret Service answers on the session bus (without a session bus address, none is
// looked for, so nothing is ever launched).
bool secret_service_available();

// The vault of this desktop: the Secret Service when one answers on the session bus, else a file
// vault in the user's data folder ("ai.halvo.desktop-credentials"); chosen once per data folder.
// Without a user data folder: an error with the context "opening keychain entry".
std::shared_ptr<CredentialVault> desktop_credential_vault();

// Chunked secrets in a vault, under its secret lock.
std::optional<std::string> keychain_get(CredentialVault& vault, const std::string& name);
void keychain_set(CredentialVault& vault, const std::string& name, const std::string& secret);
void keychain_delete(CredentialVault& vault, const std::string& name);

// The pieces a secret is stored in (at most kChunkUnits UTF-16 units each, whole characters).
std::vector<std::string> split_secret(const std::string& secret);
// The entry name of piece i (1 to 63) of a chunked secret.
inline std::string chunk_name(const std::string& name, std::size_t i) {
    return name + "~chunk:" + std::to_string(i);
}

// Google OAuth tokens in the vault, under "google-oauth:" plus the key.
class KeychainGoogleTokenStore {
  public:
    explicit KeychainGoogleTokenStore(std::shared_ptr<CredentialVault> vault)
        : vault_(std::move(vault)) {}
    void save(const std::string& key, const std::string& token) {
        keychain_set(*vault_, entry(key), token);
    }
    std::optional<std::string> load(const std::string& key) {
        return keychain_get(*vault_, entry(key));
    }
    void remove(const std::string& key) { keychain_delete(*vault_, entry(key)); }
    static std::string entry(const std::string& key) { return "google-oauth:" + key; }

  private:
    std::shared_ptr<CredentialVault> vault_;
};

}  // namespace halvo::session
