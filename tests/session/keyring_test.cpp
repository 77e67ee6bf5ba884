// The credential vault on a real Secret Service (GNOME Keyring on a private session bus, started by
// under_keyring.sh): chosen by default, chunked secrets, the session store, and secrets moved over
// from the file vault.
#include <gtest/gtest.h>

#include "core/error.hpp"
#include "session/store.hpp"
#include "session/vault.hpp"
#include "support/test_support.hpp"

using namespace halvo;
namespace fs = std::filesystem;

namespace {

class Keyring : public ::testing::Test {
  protected:
    void SetUp() override {
        env.set("XDG_DATA_HOME", dir.path().string());
        env.set("HALVO_UNSAFE_ENV", std::nullopt);
        env.set("KADDIS_SMOKE_BOOT", std::nullopt);
    }
    test::TempDir dir;
    test::ScopedEnv env;
};

}  // namespace

TEST_F(Keyring, TheSecretServiceIsTheDefaultVaultAndKeepsChunkedSecrets) {
    ASSERT_TRUE(session::secret_service_available());
    auto v = session::desktop_credential_vault();
    ASSERT_TRUE(std::dynamic_pointer_cast<session::SecretServiceVault>(v));

    const std::string secret = std::string(2500, 'k') + "\U0001F511";
    session::keychain_set(*v, "big", secret);
    EXPECT_EQ(session::keychain_get(*v, "big"), secret);
    EXPECT_EQ(v->get("big")->size(), 1200u);  // the chunk layout, one item per piece
    EXPECT_TRUE(v->get("big~chunk:2"));
    session::keychain_set(*v, "big", "small");
    EXPECT_EQ(session::keychain_get(*v, "big"), "small");
    EXPECT_FALSE(v->get("big~chunk:1"));
    session::keychain_delete(*v, "big");
    EXPECT_EQ(session::keychain_get(*v, "big"), std::nullopt);
    EXPECT_NO_THROW(session::keychain_delete(*v, "big"));
    // Nothing was written to the file vault.
    EXPECT_FALSE(fs::exists(dir / "ai.halvo.desktop-credentials"));
}

TEST_F(Keyring, TheSessionStoreKeepsTheSessionInTheKeyring) {
    session::Session s{"access", "refresh", {"user_1", "a@x", "Ada", std::nullopt}};
    session::session_store(std::string("org_1"))->save(s);
    session::clear_session_cache();
    EXPECT_EQ(session::session_store(std::string("org_1"))->load(), s);
    EXPECT_EQ(session::desktop_credential_vault()
                  ->get("workos-session:org_1")
                  ->rfind("{\"access_token\"", 0),
              0u);
    session::session_store(std::string("org_1"))->clear();
    session::clear_session_cache();
    EXPECT_EQ(session::session_store(std::string("org_1"))->load(), std::nullopt);
}

TEST_F(Keyring, SecretsOfTheFileVaultMoveIntoTheKeyringWhenRead) {
    auto files = std::make_shared<session::FileCredentialVault>(dir / "files");
    session::keychain_set(*files, "google-oauth:acct", std::string(1300, 'g'));
    auto keyring = std::make_shared<session::SecretServiceVault>(files);
    EXPECT_EQ(session::keychain_get(*keyring, "google-oauth:acct"), std::string(1300, 'g'));
    EXPECT_TRUE(fs::is_empty(dir / "files"));
    EXPECT_EQ(keyring->get("google-oauth:acct")->size(), 1200u);
    session::keychain_delete(*keyring, "google-oauth:acct");
    EXPECT_EQ(session::keychain_get(*keyring, "google-oauth:acct"), std::nullopt);
}
