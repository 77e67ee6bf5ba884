// Minisign signatures: both signing forms verify; a change of file, key, key id, algorithm or
// trusted comment is refused.
#include <gtest/gtest.h>

#include <sodium.h>

#include "core/text.hpp"
#include "release_kit.hpp"
#include "support/test_support.hpp"
#include "updates/minisign.hpp"

using namespace halvo;
using namespace halvo::updates;
using halvo::updates::testing::TestKey;

namespace {

Blake2b512 digest_of(const std::string& bytes) {
    Blake2bStream s;
    // Fed in two pieces, as a download would.
    s.update(std::string_view(bytes).substr(0, bytes.size() / 2));
    s.update(std::string_view(bytes).substr(bytes.size() / 2));
    return s.finish();
}

void verify(const std::string& pubkey, const std::string& sig_text, const std::string& bytes,
            const std::filesystem::path& file) {
    test::write_text(file, bytes);
    verify_file(parse_public_key(pubkey), parse_signature(sig_text), file, digest_of(bytes),
                1u << 20);
}

}  // namespace

TEST(Minisign, SignedFilesVerifyAndEveryChangeIsRefused) {
    test::TempDir dir("halvo-minisign");
    TestKey key, other;
    const std::string pkg = "package bytes \x01\x02 and more";
    const auto file = dir / "pkg.tar.gz";

    EXPECT_EQ(key.public_key_setting().size(), 152u);
    EXPECT_NO_THROW(verify(key.public_key_setting(), key.sign(pkg, true), pkg, file));
    EXPECT_NO_THROW(verify(key.public_key_setting(), key.sign(pkg, false), pkg, file));
    // The feed may also carry the signature file as it stands.
    EXPECT_NO_THROW(
        verify(key.public_key_setting(), *text::base64_decode(key.sign(pkg, true)), pkg, file));

    // Another key with the same key id: the signature itself fails.
    TestKey impostor;
    impostor.key_id = key.key_id;
    // The trusted comment changed after signing.
    auto decoded = *text::base64_decode(key.sign(pkg, true));
    auto edited = decoded;
    edited.replace(edited.find("file:pkg"), 8, "file:bad");
    // The algorithm switched from prehashed to legacy.
    auto relabelled = decoded;
    auto line2 = relabelled.find('\n') + 1;
    auto raw = *text::base64_decode(relabelled.substr(line2, 100));
    raw[1] = 'd';
    relabelled.replace(line2, 100, text::base64_encode(raw));

    struct Case {
        const char* what;
        std::string pubkey;
        std::string sig;
        std::string bytes;
        const char* text;
    };
    for (const auto& c : std::vector<Case>{
             {"changed file", key.public_key_setting(), key.sign(pkg), pkg + "!",
              "the package signature does not match the updater public key"},
             {"changed file, legacy form", key.public_key_setting(), key.sign(pkg, false),
              pkg + "!", "the package signature does not match the updater public key"},
             {"same key id, other key", key.public_key_setting(), impostor.sign(pkg), pkg,
              "the package signature does not match the updater public key"},
             {"edited trusted comment", key.public_key_setting(), edited, pkg,
              "the package signature's trusted comment does not verify"},
             {"relabelled algorithm", key.public_key_setting(), relabelled, pkg,
              "the package signature does not match the updater public key"},
             {"not a signature", key.public_key_setting(), "c2lnbmF0dXJl", pkg,
              "the package signature is not a minisign signature"},
             {"not a key", "a2V5", key.sign(pkg), pkg,
              "the updater public key is not a minisign public key"},
             {"no key in this build", "", key.sign(pkg), pkg,
              "this build has no updater public key, so it cannot install updates"},
         }) {
        try {
            verify(c.pubkey, c.sig, c.bytes, file);
            ADD_FAILURE() << c.what;
        } catch (const SignatureError& e) {
            EXPECT_EQ(e.display(), c.text) << c.what;
        }
    }
    // Another key id names both keys.
    try {
        verify(key.public_key_setting(), other.sign(pkg), pkg, file);
        ADD_FAILURE() << "other key";
    } catch (const SignatureError& e) {
        EXPECT_NE(e.display().find("not with the updater key " + key_id_text(key.key_id)),
                  std::string::npos)
            << e.display();
    }
}
