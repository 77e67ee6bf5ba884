// Minisign keys and signatures: reading the public-key and signature files and checking a package
// against them with Ed25519 (the prehashed "ED" form over BLAKE2b-512, and the legacy "Ed" form).
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "core/error.hpp"

namespace halvo::updates {

using KeyId = std::array<std::uint8_t, 8>;
using Blake2b512 = std::array<std::uint8_t, 64>;

struct PublicKey {
    KeyId key_id{};
    std::array<std::uint8_t, 32> key{};
};

struct Signature {
    // True for "ED": the signed message is the BLAKE2b-512 digest of the file.
    bool prehashed = true;
    KeyId key_id{};
    std::array<std::uint8_t, 64> signature{};
    // The text after "trusted comment: ", covered by the global signature.
    std::string trusted_comment;
    std::array<std::uint8_t, 64> global_signature{};
};

// A refusal to trust a key, a signature or a package.
class SignatureError : public Error {
  public:
    explicit SignatureError(std::string message) : Error(std::move(message)) {}
};

// Reads the configured key: the Base64 text of a public-key file (its comment line and its key
// line). Throws SignatureError when it is not one.
PublicKey parse_public_key(std::string_view configured);

// Reads a signature file's text, given as it stands or as its Base64 text (the feed's form).
// Throws SignatureError when it is not one.
Signature parse_signature(std::string_view text);

// Streams a file's BLAKE2b-512 digest as it arrives.
class Blake2bStream {
  public:
    Blake2bStream();
    ~Blake2bStream();
    Blake2bStream(const Blake2bStream&) = delete;
    Blake2bStream& operator=(const Blake2bStream&) = delete;
    void update(std::string_view bytes);
    Blake2b512 finish();

  private:
    alignas(64) std::array<unsigned char, 384> state_{};
};

// Checks that `file` (whose BLAKE2b-512 digest is `digest`) carries `sig` by `key`: the key ids
// match, the signature covers the file, and the global signature covers the signature and the
// trusted comment. The legacy form reads the file (at most `max_bytes`). Throws SignatureError.
void verify_file(const PublicKey& key, const Signature& sig, const std::filesystem::path& file,
                 const Blake2b512& digest, std::uint64_t max_bytes);

// The key id as minisign prints it (upper-case hexadecimal of the little-endian number).
std::string key_id_text(const KeyId& id);

}  // namespace halvo::updates
