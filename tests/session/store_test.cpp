// Where the session is stored, the file store's form on disk and the session cache.
#include "session/store.hpp"

#include <gtest/gtest.h>

#include "core/error.hpp"
#include "session/vault.hpp"
#include "support/log_capture.hpp"
#include "support/test_support.hpp"

using namespace halvo;
namespace fs = std::filesystem;

namespace {
std::string inner_label(const std::optional<std::string>& org) {
    return session::session_store(org)->label();
}
const session::Session kSession{"at", "rt", {"u", "e@x", "Ana", "Lima"}};
}  // namespace

TEST(SessionStore, Placement) {
    test::TempDir tmp;
    test::ScopedEnv env{{"HALVO_UNSAFE_ENV", std::nullopt},
                        {"HALVO_SESSION_STORE", "file"},
                        {"KADDIS_SMOKE_BOOT", std::nullopt},
                        {"HOME", tmp.path().string()}};
    // Overrides disabled: the vault.
    EXPECT_EQ(inner_label(std::nullopt), "workos-session");
    EXPECT_EQ(inner_label("org_1"), "workos-session:org_1");
    env.set("HALVO_UNSAFE_ENV", "1");
    EXPECT_EQ(inner_label(std::nullopt), (tmp / ".halvo" / "dev-session.json").string());
    EXPECT_EQ(inner_label("org_1"), (tmp / ".halvo" / "dev-session.org_1.json").string());
    env.set("HALVO_SESSION_STORE", " file:/s/session.json ");
    EXPECT_EQ(inner_label("org_1"), "/s/session.org_1.json");
    EXPECT_EQ(inner_label(std::nullopt), "/s/session.json");
    env.set("HALVO_SESSION_STORE", "file:/s/session");
    EXPECT_EQ(inner_label("o"), "/s/session.o.json");
    // An organisation id never names another folder.
    env.set("HALVO_SESSION_STORE", "file:/s/session.json");
    EXPECT_EQ(inner_label("../x/y"), "/s/session...%2fx%2fy.json");
    for (const char* other : {"File", "files", "file;/x"}) {
        env.set("HALVO_SESSION_STORE", other);
        EXPECT_EQ(inner_label(std::nullopt), "workos-session") << other;
    }
}

TEST(SessionStore, SmokeModeIgnoresTheOverride) {
    test::TempDir tmp;
    test::ScopedEnv env{{"HALVO_UNSAFE_ENV", "1"},
                        {"HALVO_SESSION_STORE", "file:/s/session.json"},
                        {"KADDIS_SMOKE_BOOT", "0"},
                        {"KADDIS_SMOKE_DIR", tmp.path().string()}};
    EXPECT_EQ(inner_label(std::nullopt), (tmp / "session.json").string());
    EXPECT_EQ(inner_label("o1"), (tmp / "session.o1.json").string());
}

TEST(SessionStore, FileStoreWritesOwnerOnlyAndKeepsDamagedFiles) {
    test::TempDir tmp;
    session::FileSessionStore store(tmp / "d" / "s.json");
    EXPECT_EQ(store.load(), std::nullopt);
    store.save(kSession);
    EXPECT_EQ(fs::status(tmp / "d" / "s.json").permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_EQ(store.load(), kSession);
    test::write_text(tmp / "d" / "s.json", "{broken");
    {
        // Said once, with a copy kept beside that outlives the next sign-in's save.
        test::LogCapture logs;
        EXPECT_THROW(store.load(), Error);
        EXPECT_THROW(store.load(), Error);
        ASSERT_EQ(logs.lines().size(), 1u);
        EXPECT_NE(logs.lines()[0].find("the session file " + (tmp / "d" / "s.json").string() +
                                       " is damaged"),
                  std::string::npos)
            << logs.lines()[0];
    }
    EXPECT_TRUE(fs::exists(tmp / "d" / "s.json"));
    std::size_t copies = 0;
    for (auto& e : fs::directory_iterator(tmp / "d"))
        if (e.path().filename().string().rfind("s.json.damaged-", 0) == 0) {
            EXPECT_EQ(test::read_text(e.path()), "{broken");
            EXPECT_EQ(fs::status(e.path()).permissions() & fs::perms::all,
                      fs::perms::owner_read | fs::perms::owner_write);
            ++copies;
        }
    EXPECT_EQ(copies, 1u);
    store.clear();
    EXPECT_FALSE(fs::exists(tmp / "d" / "s.json"));
    EXPECT_NO_THROW(store.clear());
}

TEST(SessionStore, CacheServesLoadsAndFollowsSaveAndClear) {
    test::TempDir tmp;
    auto inner = std::make_shared<session::FileSessionStore>(tmp / "s.json");
    session::CachedSessionStore cached(inner->label(), inner);
    EXPECT_EQ(cached.load(), std::nullopt);
    cached.save(kSession);
    fs::remove(tmp / "s.json");  // behind the cache's back
    EXPECT_EQ(cached.load(), kSession);
    EXPECT_EQ(cached.load_fresh(), std::nullopt);
    EXPECT_EQ(cached.load(), std::nullopt);
    cached.save(kSession);
    cached.clear();
    EXPECT_EQ(cached.load(), std::nullopt);
}

TEST(SessionStore, ActiveOrgMarker) {
    test::TempDir tmp;
    test::ScopedEnv env{{"XDG_DATA_HOME", tmp.path().string()},
                        {"KADDIS_SMOKE_BOOT", std::nullopt},
                        {"HALVO_UNSAFE_ENV", std::nullopt}};
    EXPECT_EQ(session::read_active_org(), std::nullopt);
    fs::create_directories(tmp / "ai.halvo.desktop");
    test::write_text(tmp / "ai.halvo.desktop" / "active-org", " \n");
    EXPECT_EQ(session::read_active_org(), std::nullopt);
    test::write_text(tmp / "ai.halvo.desktop" / "active-org", "org_9\n");
    EXPECT_EQ(session::read_active_org(), "org_9");
}
