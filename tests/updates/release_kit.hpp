// Test kit of the updater: a minisign key pair made with libsodium that writes the public-key and
// signature files, and .tar.gz packages built in memory with libarchive.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace halvo::updates::testing {

class TestKey {
  public:
    TestKey();
    // The Base64 text of the public-key file (the configured form).
    std::string public_key_setting() const;
    // The Base64 text of a signature file over `bytes`: prehashed ("ED") or legacy ("Ed").
    std::string sign(
        const std::string& bytes, bool prehashed = true,
        const std::string& trusted_comment = "timestamp:1700000000\tfile:pkg.tar.gz") const;
    std::array<std::uint8_t, 8> key_id{};

  private:
    std::array<std::uint8_t, 32> pk_{};
    std::array<std::uint8_t, 64> sk_{};
};

// Signature file text (not Base64) from its four lines' parts, for tampering.
std::string signature_file(const std::string& alg, const std::array<std::uint8_t, 8>& key_id,
                           const std::string& sig64, const std::string& trusted_comment,
                           const std::string& global64);

struct Entry {
    enum class Kind { file, dir, symlink, hardlink, fifo } kind = Kind::file;
    std::string name;
    std::string content;  // file content, or the link target
    unsigned mode = 0644;
};
// A .tar.gz of the entries, in order.
std::string make_tar_gz(const std::vector<Entry>& entries);

}  // namespace halvo::updates::testing
