// Credential vault: the chunk layout over single entries, the memory vault and the choice of the
// vault. Chunked operations hold the vault's secret lock so two writers of one name never
// interleave.
#include "session/vault.hpp"

#include "core/error.hpp"
#include "core/text.hpp"
#include "platform/folders.hpp"

namespace halvo::session {

// ---- memory ----

std::optional<std::string> MemoryCredentialVault::get(const std::string& name) {
    std::lock_guard lk(mu_);
    auto it = entries_.find(name);
    if (it == entries_.end()) return std::nullopt;
    return it->second;
}
void MemoryCredentialVault::set(const std::string& name, const std::string& secret) {
    std::lock_guard lk(mu_);
    entries_[name] = secret;
}
void MemoryCredentialVault::remove(const std::string& name) {
    std::lock_guard lk(mu_);
    entries_.erase(name);
}
std::vector<std::string> MemoryCredentialVault::names() const {
    std::lock_guard lk(mu_);
    std::vector<std::string> out;
    for (auto& [k, _] : entries_) out.push_back(k);
    return out;
}

// ---- vault selection ----

std::shared_ptr<CredentialVault> desktop_credential_vault() {
    auto base = platform::user_data_folder();
    if (!base)
        throw Error("no user data folder for the credential vault")
            .context("opening keychain entry");
    // One vault per data folder for the process: the Secret Service is asked for once.
    static std::mutex mu;
    static std::map<std::filesystem::path, std::shared_ptr<CredentialVault>> opened;
    std::lock_guard lk(mu);
    auto& vault = opened[*base];
    if (!vault) {
        auto files = std::make_shared<FileCredentialVault>(*base / "ai.halvo.desktop-credentials");
        if (secret_service_available())
            vault = std::make_shared<SecretServiceVault>(files);
        else
            vault = files;
    }
    return vault;
}

// ---- chunked secrets ----

std::vector<std::string> split_secret(const std::string& secret) {
    std::vector<std::string> pieces(1);
    std::size_t units = 0;
    for (char32_t c : text::decode_utf8(secret)) {
        std::size_t u = c > 0xFFFF ? 2 : 1;
        if (units + u > kChunkUnits) {
            pieces.emplace_back();
            units = 0;
        }
        text::append_utf8(pieces.back(), c);
        units += u;
    }
    return pieces;
}

std::optional<std::string> keychain_get(CredentialVault& vault, const std::string& name) {
    std::lock_guard lk(vault.secret_lock());
    return vault.get_secret(name);
}

void keychain_set(CredentialVault& vault, const std::string& name, const std::string& secret) {
    auto pieces = split_secret(secret);
    if (pieces.size() > kMaxChunks)
        throw Error("secret is too large for the credential vault (" +
                    std::to_string(pieces.size()) + " chunks, max " + std::to_string(kMaxChunks) +
                    ")");
    std::lock_guard lk(vault.secret_lock());
    vault.set_secret(name, pieces);
}

void keychain_delete(CredentialVault& vault, const std::string& name) {
    std::lock_guard lk(vault.secret_lock());
    vault.remove_secret(name);
}

// ---- the chunk layout over single entries ----

std::optional<std::string> CredentialVault::get_secret(const std::string& name) {
    auto first = get(name);
    if (!first) return std::nullopt;
    std::string out = *first;
    for (std::size_t i = 1; i < kMaxChunks; ++i) {
        auto piece = get(chunk_name(name, i));
        if (!piece) break;
        out += *piece;
    }
    return out;
}

void CredentialVault::set_secret(const std::string& name, const std::vector<std::string>& pieces) {
    // Chunks first and the plain entry last: an interrupted update keeps the old first piece.
    for (std::size_t i = 1; i < pieces.size(); ++i) set(chunk_name(name, i), pieces[i]);
    set(name, pieces[0]);
    for (std::size_t i = pieces.size(); i < kMaxChunks; ++i) {
        auto n = chunk_name(name, i);
        if (!get(n)) break;
        remove(n);
    }
}

void CredentialVault::remove_secret(const std::string& name) {
    remove(name);
    for (std::size_t i = 1; i < kMaxChunks; ++i) {
        auto n = chunk_name(name, i);
        if (!get(n)) break;
        remove(n);
    }
}

}  // namespace halvo::session
