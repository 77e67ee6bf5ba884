// Test keys, signatures and packages.
#include "release_kit.hpp"

#include <archive.h>
#include <archive_entry.h>
#include <sodium.h>

#include <cstring>
#include <stdexcept>

#include "core/text.hpp"

namespace halvo::updates::testing {
namespace {

std::string b64(const void* data, std::size_t n) {
    return text::base64_encode(std::string_view(static_cast<const char*>(data), n));
}

std::string hex_id(const std::array<std::uint8_t, 8>& id) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    for (std::size_t i = id.size(); i-- > 0;) {
        out += kHex[id[i] >> 4];
        out += kHex[id[i] & 15];
    }
    return out;
}

}  // namespace

TestKey::TestKey() {
    if (sodium_init() < 0) throw std::runtime_error("sodium_init");
    crypto_sign_keypair(pk_.data(), sk_.data());
    randombytes_buf(key_id.data(), key_id.size());
}

std::string TestKey::public_key_setting() const {
    std::string raw = "Ed";
    raw.append(reinterpret_cast<const char*>(key_id.data()), key_id.size());
    raw.append(reinterpret_cast<const char*>(pk_.data()), pk_.size());
    std::string file = "untrusted comment: minisign public key: " + hex_id(key_id) + "\n" +
                       b64(raw.data(), raw.size()) + "\n";
    return text::base64_encode(file);
}

std::string TestKey::sign(const std::string& bytes, bool prehashed,
                          const std::string& trusted_comment) const {
    std::string message = bytes;
    if (prehashed) {
        unsigned char digest[64];
        crypto_generichash(digest, sizeof digest,
                           reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(),
                           nullptr, 0);
        message.assign(reinterpret_cast<const char*>(digest), sizeof digest);
    }
    unsigned char sig[64];
    crypto_sign_detached(sig, nullptr, reinterpret_cast<const unsigned char*>(message.data()),
                         message.size(), sk_.data());
    std::string global_msg(reinterpret_cast<const char*>(sig), sizeof sig);
    global_msg += trusted_comment;
    unsigned char global[64];
    crypto_sign_detached(global, nullptr, reinterpret_cast<const unsigned char*>(global_msg.data()),
                         global_msg.size(), sk_.data());
    return text::base64_encode(signature_file(
        prehashed ? "ED" : "Ed", key_id, std::string(reinterpret_cast<char*>(sig), 64),
        trusted_comment, std::string(reinterpret_cast<char*>(global), 64)));
}

std::string signature_file(const std::string& alg, const std::array<std::uint8_t, 8>& key_id,
                           const std::string& sig64, const std::string& trusted_comment,
                           const std::string& global64) {
    std::string raw = alg;
    raw.append(reinterpret_cast<const char*>(key_id.data()), key_id.size());
    raw += sig64;
    return "untrusted comment: signature from minisign secret key\n" + b64(raw.data(), raw.size()) +
           "\ntrusted comment: " + trusted_comment + "\n" + b64(global64.data(), global64.size()) +
           "\n";
}

std::string make_tar_gz(const std::vector<Entry>& entries) {
    std::string out;
    archive* a = archive_write_new();
    archive_write_add_filter_gzip(a);
    archive_write_set_format_pax_restricted(a);
    archive_write_open(
        a, &out, nullptr,
        [](archive*, void* client, const void* buf, size_t n) -> la_ssize_t {
            static_cast<std::string*>(client)->append(static_cast<const char*>(buf), n);
            return static_cast<la_ssize_t>(n);
        },
        nullptr);
    for (const auto& e : entries) {
        archive_entry* entry = archive_entry_new();
        archive_entry_set_pathname(entry, e.name.c_str());
        archive_entry_set_perm(entry, e.mode);
        switch (e.kind) {
            case Entry::Kind::file:
                archive_entry_set_filetype(entry, AE_IFREG);
                archive_entry_set_size(entry, static_cast<la_int64_t>(e.content.size()));
                break;
            case Entry::Kind::dir:
                archive_entry_set_filetype(entry, AE_IFDIR);
                break;
            case Entry::Kind::symlink:
                archive_entry_set_filetype(entry, AE_IFLNK);
                archive_entry_set_symlink(entry, e.content.c_str());
                break;
            case Entry::Kind::hardlink:
                archive_entry_set_filetype(entry, AE_IFREG);
                archive_entry_set_hardlink(entry, e.content.c_str());
                break;
            case Entry::Kind::fifo:
                archive_entry_set_filetype(entry, AE_IFIFO);
                break;
        }
        archive_write_header(a, entry);
        if (e.kind == Entry::Kind::file && !e.content.empty())
            archive_write_data(a, e.content.data(), e.content.size());
        archive_entry_free(entry);
    }
    archive_write_close(a);
    archive_write_free(a);
    return out;
}

}  // namespace halvo::updates::testing
