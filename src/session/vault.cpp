// Credential vault: chunking over single entries, the file and memory vaults. Multi-entry
// operations hold a process-wide lock so two writers of one name cannot interleave their chunks.
#include "session/vault.hpp"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>

#include "core/error.hpp"
#include "core/text.hpp"
#include "platform/folders.hpp"
#include "platform/fs.hpp"

namespace halvo::session {
namespace {

std::mutex vault_mu;  // guards the installed vault and serialises chunked operations
std::shared_ptr<CredentialVault> installed;

std::string chunk_name(const std::string& name, std::size_t i) {
    return name + "~chunk:" + std::to_string(i);
}

std::shared_ptr<CredentialVault> vault_locked() {
    if (!installed) {
        auto base = platform::user_data_folder();
        if (!base)
            throw Error("no user data folder for the credential vault")
                .context("opening keychain entry");
        installed = std::make_shared<FileCredentialVault>(*base / "ai.halvo.desktop-credentials");
    }
    return installed;
}

}  // namespace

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

// ---- files ----

std::filesystem::path FileCredentialVault::file_of(const std::string& name) const {
    auto leaf = text::base64_encode(name + "." + kVaultService, true, false);
    if (leaf.size() > 255)
        throw Error("entry name too long for the credential vault")
            .context("opening keychain entry");
    return dir_ / leaf;
}

std::optional<std::string> FileCredentialVault::get(const std::string& name) {
    auto file = file_of(name);
    struct stat st {};
    if (::lstat(file.c_str(), &st) != 0) {
        if (errno == ENOENT || errno == ENOTDIR) return std::nullopt;
        throw Error("read " + file.string() + ": " + std::strerror(errno));
    }
    auto bytes = platform::read_file(file);
    if (!bytes) throw Error("read " + file.string() + ": unreadable");
    return bytes;
}

void FileCredentialVault::set(const std::string& name, const std::string& secret) {
    auto file = file_of(name);
    platform::create_private_dir(dir_);
    platform::write_file_atomic(file, secret, platform::WriteOptions{.mode = 0600});
}

void FileCredentialVault::remove(const std::string& name) {
    auto file = file_of(name);
    std::error_code ec;
    std::filesystem::remove(file, ec);
    if (ec && ec != std::errc::no_such_file_or_directory)
        throw Error("delete " + file.string() + ": " + ec.message());
}

// ---- vault selection ----

std::shared_ptr<CredentialVault> credential_vault() {
    std::lock_guard lk(vault_mu);
    return vault_locked();
}

void install_credential_vault(std::shared_ptr<CredentialVault> vault) {
    std::lock_guard lk(vault_mu);
    installed = std::move(vault);
}

std::optional<std::string> keychain_entry_get(const std::string& name) {
    auto v = credential_vault();
    return v->get(name);
}
void keychain_entry_set(const std::string& name, const std::string& secret) {
    auto v = credential_vault();
    v->set(name, secret);
}
void keychain_entry_delete(const std::string& name) {
    auto v = credential_vault();
    v->remove(name);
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

std::optional<std::string> keychain_get(const std::string& name) {
    std::lock_guard lk(vault_mu);
    auto v = vault_locked();
    auto first = v->get(name);
    if (!first) return std::nullopt;
    std::string out = *first;
    for (std::size_t i = 1; i < kMaxChunks; ++i) {
        auto piece = v->get(chunk_name(name, i));
        if (!piece) break;
        out += *piece;
    }
    return out;
}

void keychain_set(const std::string& name, const std::string& secret) {
    auto pieces = split_secret(secret);
    if (pieces.size() > kMaxChunks)
        throw Error("secret is too large for the credential vault (" +
                    std::to_string(pieces.size()) + " chunks, max " + std::to_string(kMaxChunks) +
                    ")");
    std::lock_guard lk(vault_mu);
    auto v = vault_locked();
    // Chunks first and the plain entry last: an interrupted update keeps the old first piece.
    for (std::size_t i = 1; i < pieces.size(); ++i) v->set(chunk_name(name, i), pieces[i]);
    v->set(name, pieces[0]);
    for (std::size_t i = pieces.size(); i < kMaxChunks; ++i) {
        auto n = chunk_name(name, i);
        if (!v->get(n)) break;
        v->remove(n);
    }
}

void keychain_delete(const std::string& name) {
    std::lock_guard lk(vault_mu);
    auto v = vault_locked();
    v->remove(name);
    for (std::size_t i = 1; i < kMaxChunks; ++i) {
        auto n = chunk_name(name, i);
        if (!v->get(n)) break;
        v->remove(n);
    }
}

}  // namespace halvo::session
