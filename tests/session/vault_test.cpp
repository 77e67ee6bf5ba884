// Credential vault: the chunking rule over single entries, and the owner-only file vault.
#include "session/vault.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <functional>

#include "core/error.hpp"
#include "core/text.hpp"
#include "support/test_support.hpp"

using namespace halvo;
namespace fs = std::filesystem;

namespace {
struct MemVault {
    std::shared_ptr<session::MemoryCredentialVault> v =
        std::make_shared<session::MemoryCredentialVault>();
};
}  // namespace

TEST(Vault, ChunkBoundaries) {
    MemVault m;
    struct Case {
        std::string secret;
        std::vector<std::string> names;
    };
    const Case cases[] = {
        {"", {"s"}},
        {std::string(1200, 'a'), {"s"}},
        {std::string(1201, 'a'), {"s", "s~chunk:1"}},
    };
    for (auto& c : cases) {
        session::keychain_set(*m.v, "s", c.secret);
        EXPECT_EQ(m.v->names(), c.names) << c.secret.size();
        EXPECT_EQ(session::keychain_get(*m.v, "s"), c.secret);
        session::keychain_delete(*m.v, "s");
        EXPECT_TRUE(m.v->names().empty());
    }
}

TEST(Vault, LargestSecretAndOneUnitMore) {
    MemVault m;
    session::keychain_set(*m.v, "big", std::string(76800, 'x'));
    EXPECT_EQ(m.v->names().size(), 64u);
    EXPECT_EQ(session::keychain_get(*m.v, "big")->size(), 76800u);
    session::keychain_delete(*m.v, "big");
    try {
        session::keychain_set(*m.v, "big", std::string(76801, 'x'));
        FAIL();
    } catch (const Error& e) {
        EXPECT_EQ(e.display(), "secret is too large for the credential vault (65 chunks, max 64)");
    }
    EXPECT_TRUE(m.v->names().empty());
}

TEST(Vault, WideCharactersAreNeverSplit) {
    MemVault m;
    std::string secret = std::string(1199, 'a') + "\U0001F600" + "b";  // 1199 + 2 + 1 units
    session::keychain_set(*m.v, "w", secret);
    EXPECT_EQ(m.v->get("w"), std::string(1199, 'a'));
    EXPECT_EQ(m.v->get("w~chunk:1"), "\U0001F600b");
    EXPECT_EQ(session::keychain_get(*m.v, "w"), secret);
}

TEST(Vault, ShorterSecretRemovesOldChunksAndDeleteOfNothingSucceeds) {
    MemVault m;
    session::keychain_set(*m.v, "s", std::string(3000, 'a'));
    EXPECT_EQ(m.v->names().size(), 3u);
    session::keychain_set(*m.v, "s", "short");
    EXPECT_EQ(m.v->names(), std::vector<std::string>{"s"});
    EXPECT_EQ(session::keychain_get(*m.v, "s"), "short");
    EXPECT_NO_THROW(session::keychain_delete(*m.v, "never-stored"));
    EXPECT_EQ(session::keychain_get(*m.v, "never-stored"), std::nullopt);
    // A missing middle chunk ends the read there.
    session::keychain_set(*m.v, "s", std::string(3000, 'a'));
    m.v->remove("s~chunk:1");
    EXPECT_EQ(session::keychain_get(*m.v, "s")->size(), 1200u);
}

TEST(Vault, FileVaultIsOwnerOnly) {
    test::TempDir tmp;
    auto v = std::make_shared<session::FileCredentialVault>(tmp / "vault");
    session::keychain_set(*v, "workos-session:org/../x", std::string(1500, 'z'));
    EXPECT_EQ(session::keychain_get(*v, "workos-session:org/../x"), std::string(1500, 'z'));
    EXPECT_EQ(fs::status(tmp / "vault").permissions() & fs::perms::all, fs::perms::owner_all);
    int files = 0;
    for (auto& e : fs::directory_iterator(tmp / "vault")) {
        ++files;
        EXPECT_EQ(e.status().permissions() & fs::perms::all,
                  fs::perms::owner_read | fs::perms::owner_write);
    }
    EXPECT_EQ(files, 2);
    session::keychain_delete(*v, "workos-session:org/../x");
    EXPECT_TRUE(fs::is_empty(tmp / "vault"));
    EXPECT_EQ(v->get("nothing"), std::nullopt);
    try {
        v->set(std::string(300, 'n'), "x");
        FAIL();
    } catch (const Error& e) {
        EXPECT_EQ(e.outermost(), "opening keychain entry");
    }
}

TEST(Vault, GoogleTokenStoreUsesItsEntryNames) {
    MemVault m;
    session::KeychainGoogleTokenStore g(m.v);
    g.save("acct", "tok");
    EXPECT_EQ(m.v->names(), std::vector<std::string>{"google-oauth:acct"});
    EXPECT_EQ(g.load("acct"), "tok");
    g.remove("acct");
    EXPECT_EQ(g.load("acct"), std::nullopt);
}

namespace {
// A file vault whose writer dies just before the first piece would switch generations.
class CrashBeforeSwitch : public session::FileCredentialVault {
  public:
    using FileCredentialVault::FileCredentialVault;
    std::string crash_on;
    void set(const std::string& name, const std::string& secret) override {
        if (name == crash_on) throw Error("simulated crash");
        FileCredentialVault::set(name, secret);
    }
};

std::size_t files_in(const fs::path& dir) {
    std::size_t n = 0;
    for ([[maybe_unused]] auto& e : fs::directory_iterator(dir)) ++n;
    return n;
}
}  // namespace

TEST(Vault, FileVaultNeverShowsAMixOfGenerations) {
    test::TempDir tmp;
    auto v = std::make_shared<CrashBeforeSwitch>(tmp / "vault");
    const std::string old_secret = std::string(1200, 'a') + std::string(1200, 'b') + "c";
    const std::string new_secret = std::string(1200, 'x') + std::string(1200, 'y') + "z";
    session::keychain_set(*v, "s", old_secret);
    EXPECT_EQ(files_in(tmp / "vault"), 3u);

    v->crash_on = "s";
    EXPECT_THROW(session::keychain_set(*v, "s", new_secret), Error);
    EXPECT_EQ(session::keychain_get(*v, "s"), old_secret);  // the old generation, whole

    v->crash_on.clear();
    session::keychain_set(*v, "s", new_secret);
    EXPECT_EQ(session::keychain_get(*v, "s"), new_secret);
    EXPECT_EQ(files_in(tmp / "vault"), 3u);  // the old generation is gone
    session::keychain_set(*v, "s", "short");
    EXPECT_EQ(session::keychain_get(*v, "s"), "short");
    EXPECT_EQ(files_in(tmp / "vault"), 1u);
    session::keychain_delete(*v, "s");
    EXPECT_TRUE(fs::is_empty(tmp / "vault"));
}

TEST(Vault, FileVaultReadsAndReplacesThePlainChunkLayout) {
    test::TempDir tmp;
    auto v = std::make_shared<session::FileCredentialVault>(tmp / "vault");
    // As an earlier version stored a two-piece secret.
    v->set("s", std::string(1200, 'a'));
    v->set("s~chunk:1", "tail");
    EXPECT_EQ(session::keychain_get(*v, "s"), std::string(1200, 'a') + "tail");
    session::keychain_set(*v, "s", "new");
    EXPECT_EQ(session::keychain_get(*v, "s"), "new");
    EXPECT_EQ(files_in(tmp / "vault"), 1u);
}

TEST(Vault, FileVaultRefusesAnEntryThatIsALink) {
    test::TempDir tmp;
    auto v = std::make_shared<session::FileCredentialVault>(tmp / "vault");
    session::keychain_set(*v, "other", "x");  // creates the folder
    auto entry = tmp / "vault" / text::base64_encode("s.ai.halvo.desktop", true, false);
    auto target = tmp / "elsewhere";
    { std::ofstream(target) << "not a secret"; }
    fs::create_symlink(target, entry);
    for (auto op : std::vector<std::function<void()>>{
             [&] { session::keychain_get(*v, "s"); },
             [&] { session::keychain_set(*v, "s", "new"); },
             [&] { v->get("s"); },
         }) {
        try {
            op();
            ADD_FAILURE() << "a link was followed";
        } catch (const Error& e) {
            EXPECT_NE(e.display().find("refused"), std::string::npos) << e.display();
        }
    }
    std::ifstream in(target);
    std::string content((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(content, "not a secret");
    session::keychain_delete(*v, "s");  // removes the link itself
    EXPECT_FALSE(fs::is_symlink(entry));
    EXPECT_TRUE(fs::exists(target));
}
