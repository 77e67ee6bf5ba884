// Minisign key and signature files, checked with libsodium.
#include "updates/minisign.hpp"

#include <sodium.h>

#include <cstring>
#include <fstream>
#include <vector>

#include "core/text.hpp"

namespace halvo::updates {
namespace {

constexpr std::string_view kUntrusted = "untrusted comment:";
constexpr std::string_view kTrusted = "trusted comment: ";

void ensure_sodium() {
    if (sodium_init() < 0) throw SignatureError("the signature library could not start");
}

std::vector<std::string_view> lines_of(std::string_view text) {
    std::vector<std::string_view> out;
    while (!text.empty()) {
        auto nl = text.find('\n');
        auto line = text.substr(0, nl);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        out.push_back(line);
        if (nl == std::string_view::npos) break;
        text.remove_prefix(nl + 1);
    }
    return out;
}

bool starts_with(std::string_view s, std::string_view prefix) {
    return s.substr(0, prefix.size()) == prefix;
}

// The file text itself when it is already one; otherwise its Base64 decoding.
std::optional<std::string> file_text(std::string_view given) {
    auto trimmed = text::trim(given);
    if (starts_with(trimmed, kUntrusted)) return std::string(trimmed);
    auto decoded = text::base64_decode(trimmed);
    if (decoded && starts_with(*decoded, kUntrusted)) return decoded;
    return std::nullopt;
}

template <std::size_t N>
void copy_bytes(std::array<std::uint8_t, N>& out, const std::string& from, std::size_t at) {
    std::memcpy(out.data(), from.data() + at, N);
}

}  // namespace

PublicKey parse_public_key(std::string_view configured) {
    // A build made without a release key verifies nothing, so it installs nothing.
    if (text::trim(configured).empty())
        throw SignatureError("this build has no updater public key, so it cannot install updates");
    auto file = file_text(configured);
    if (!file) throw SignatureError("the updater public key is not a minisign public key");
    auto lines = lines_of(*file);
    std::optional<std::string> raw;
    for (std::size_t i = 1; i < lines.size(); ++i) {
        auto line = text::trim(lines[i]);
        if (line.empty()) continue;
        raw = text::base64_decode(line);
        break;
    }
    if (!raw || raw->size() != 42 || raw->compare(0, 2, "Ed") != 0)
        throw SignatureError("the updater public key is not an Ed25519 minisign key");
    PublicKey key;
    copy_bytes(key.key_id, *raw, 2);
    copy_bytes(key.key, *raw, 10);
    return key;
}

Signature parse_signature(std::string_view given) {
    auto file = file_text(given);
    if (!file) throw SignatureError("the package signature is not a minisign signature");
    auto lines = lines_of(*file);
    if (lines.size() < 4 || !starts_with(lines[2], kTrusted))
        throw SignatureError("the package signature is incomplete");
    auto raw = text::base64_decode(text::trim(lines[1]));
    if (!raw || raw->size() != 74)
        throw SignatureError("the package signature is not a minisign signature");
    Signature sig;
    if (raw->compare(0, 2, "ED") == 0) {
        sig.prehashed = true;
    } else if (raw->compare(0, 2, "Ed") == 0) {
        sig.prehashed = false;
    } else {
        throw SignatureError("the package signature uses an unknown algorithm");
    }
    copy_bytes(sig.key_id, *raw, 2);
    copy_bytes(sig.signature, *raw, 10);
    sig.trusted_comment = std::string(lines[2].substr(kTrusted.size()));
    auto global = text::base64_decode(text::trim(lines[3]));
    if (!global || global->size() != 64)
        throw SignatureError("the package signature's global signature is malformed");
    copy_bytes(sig.global_signature, *global, 0);
    return sig;
}

Blake2bStream::Blake2bStream() {
    static_assert(sizeof(crypto_generichash_state) <= sizeof(state_));
    ensure_sodium();
    crypto_generichash_init(reinterpret_cast<crypto_generichash_state*>(state_.data()), nullptr, 0,
                            crypto_generichash_BYTES_MAX);
}

Blake2bStream::~Blake2bStream() {
    sodium_memzero(state_.data(), state_.size());
}

void Blake2bStream::update(std::string_view bytes) {
    crypto_generichash_update(reinterpret_cast<crypto_generichash_state*>(state_.data()),
                              reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
}

Blake2b512 Blake2bStream::finish() {
    Blake2b512 out{};
    crypto_generichash_final(reinterpret_cast<crypto_generichash_state*>(state_.data()), out.data(),
                             out.size());
    return out;
}

void verify_file(const PublicKey& key, const Signature& sig, const std::filesystem::path& file,
                 const Blake2b512& digest, std::uint64_t max_bytes) {
    ensure_sodium();
    if (sig.key_id != key.key_id)
        throw SignatureError("the package was signed with key " + key_id_text(sig.key_id) +
                             ", not with the updater key " + key_id_text(key.key_id));
    bool ok = false;
    if (sig.prehashed) {
        ok = crypto_sign_verify_detached(sig.signature.data(), digest.data(), digest.size(),
                                         key.key.data()) == 0;
    } else {
        std::error_code ec;
        auto size = std::filesystem::file_size(file, ec);
        if (ec || size > max_bytes)
            throw SignatureError("the package could not be read to check its signature");
        std::string bytes(size, '\0');
        std::ifstream in(file, std::ios::binary);
        if (!in.read(bytes.data(), static_cast<std::streamsize>(size)))
            throw SignatureError("the package could not be read to check its signature");
        ok = crypto_sign_verify_detached(sig.signature.data(),
                                         reinterpret_cast<const unsigned char*>(bytes.data()),
                                         bytes.size(), key.key.data()) == 0;
    }
    if (!ok) throw SignatureError("the package signature does not match the updater public key");
    std::string global(sig.signature.begin(), sig.signature.end());
    global += sig.trusted_comment;
    if (crypto_sign_verify_detached(sig.global_signature.data(),
                                    reinterpret_cast<const unsigned char*>(global.data()),
                                    global.size(), key.key.data()) != 0)
        throw SignatureError("the package signature's trusted comment does not verify");
}

std::string key_id_text(const KeyId& id) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    for (std::size_t i = id.size(); i-- > 0;) {
        out += kHex[id[i] >> 4];
        out += kHex[id[i] & 15];
    }
    return out;
}

}  // namespace halvo::updates
