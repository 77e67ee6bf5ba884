// Organisation policy cache: the default, the key, the change event, and the cache file's rules.
#include "settings/org_policy.hpp"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "core/text.hpp"
#include "session/store.hpp"
#include "shell/backend.hpp"
#include "support/log_capture.hpp"
#include "support/test_support.hpp"

using namespace halvo;
using namespace halvo::settings;
namespace fs = std::filesystem;

namespace {

struct Env {
    test::TempDir tmp;
    test::ScopedEnv env{{"KADDIS_SMOKE_BOOT", std::nullopt}, {"HALVO_UNSAFE_ENV", std::nullopt}};
    fs::path file = tmp / "ai.halvo.desktop" / "policy-cache.json";
    Env() {
        test::use_private_credential_vault(env, tmp.path());
        reset_policy_slot();
    }
    void sign_in(const std::string& token) {
        session::session_store(std::nullopt)
            ->save({token, "rt", {"u1", "e@x", std::nullopt, std::nullopt}});
    }
};

std::string token_with_org(const std::string& org) {
    return "h." + text::base64_encode(R"({"org_id":")" + org + R"("})", true, false) + ".s";
}

// The process-wide handle, with a listener counting change events.
int& changes() {
    static int n = 0;
    static bool once = [] {
        shell::Builder b;
        auto app = b.build(shell::make_headless_backend());
        app.listen([](const std::string&, const std::string& ev, const std::string&) {
            if (ev == kPolicyChangedEvent) ++n;
        });
        shell::set_global_app_handle(app);
        return true;
    }();
    (void)once;
    return n;
}

}  // namespace

TEST(OrgPolicy, SignedOutFreshInstallReadsTheDefault) {
    Env e;
    auto p = read_policy_cache();
    EXPECT_EQ(p, OrgPolicy{});
    EXPECT_EQ(p.posture, OrgPosture::members_choose);
    EXPECT_EQ(p.agent_defaults.mode.value, "autoAccept");
    EXPECT_EQ(
        rec::write(p),
        R"({"posture":"members_choose","escalation":"members_can_approve","require_sandbox":false,)"
        R"("allowed_domains":[],"allow_write_paths":[],"allowed_engines":[],"agent_defaults":{)"
        R"("engine":{"value":null,"locked":false},"model":{"value":null,"locked":false},)"
        R"("mode":{"value":"autoAccept","locked":false},"effort":{"value":null,"locked":false}}})");
}

TEST(OrgPolicy, ReadingRules) {
    auto from = [](const char* t) { return org_policy_from_json(nlohmann::json::parse(t)); };
    EXPECT_EQ(from(R"({"posture":"sandboxed","x":1})").posture, OrgPosture::sandboxed);
    EXPECT_EQ(from(R"({})").agent_defaults.mode, (AgentDefaultField{"autoAccept", false}));
    EXPECT_EQ(from(R"({"agent_defaults":{"mode":{"locked":true}}})").agent_defaults.mode,
              (AgentDefaultField{std::nullopt, true}));
    EXPECT_THROW(from(R"({"posture":"paranoid"})"), Error);
    EXPECT_THROW(from(R"({"require_sandbox":"yes"})"), Error);
    EXPECT_THROW(from(R"({"allowed_domains":[1]})"), Error);
}

TEST(OrgPolicy, CacheKey) {
    session::Session s{token_with_org("42"), "rt", {"u7", "e", {}, {}}};
    EXPECT_EQ(policy_cache_key(s), "org:42");
    s.access_token = "not-a-token";
    EXPECT_EQ(policy_cache_key(s), "user:u7");
}

TEST(OrgPolicy, StoreAnnouncesOnlyChangesAndKeepsOtherMembers) {
    Env e;
    int before = changes();
    OrgPolicy a;
    a.posture = OrgPosture::sandboxed;
    store_policy_cache("org:1", a);
    EXPECT_EQ(changes(), before + 1);
    auto written = test::read_text(e.file);
    EXPECT_EQ(fs::status(e.file).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write);

    store_policy_cache("org:1", a);  // equal: no event, no write
    EXPECT_EQ(changes(), before + 1);
    EXPECT_EQ(test::read_text(e.file), written);

    OrgPolicy b = a;
    b.agent_defaults.effort.locked = true;  // only "locked" of "effort"
    store_policy_cache("org:2", OrgPolicy{});
    store_policy_cache("org:1", b);
    EXPECT_EQ(changes(), before + 3);
    auto cache = nlohmann::json::parse(test::read_text(e.file));
    EXPECT_EQ(cache.size(), 2u);
    EXPECT_EQ(cache["org:1"]["agent_defaults"]["effort"]["locked"], true);
}

TEST(OrgPolicy, ReadsBySessionKeyAndSurvivesADamagedFile) {
    Env e;
    OrgPolicy locked;
    locked.escalation = Escalation::locked;
    store_policy_cache("org:42", locked);
    // Signed out: the slot, whatever its key.
    EXPECT_EQ(read_policy_cache(), locked);
    e.sign_in(token_with_org("42"));
    reset_policy_slot();
    EXPECT_EQ(read_policy_cache(), locked);  // from the file
    e.sign_in("plain-token");
    session::clear_session_cache();
    EXPECT_EQ(read_policy_cache(), OrgPolicy{});  // user:u1 has no member

    test::write_text(e.file, "{not json");
    e.sign_in(token_with_org("42"));
    session::clear_session_cache();
    EXPECT_EQ(read_policy_cache(), OrgPolicy{});
    EXPECT_EQ(test::read_text(e.file), "{not json");  // reading changes nothing
    test::LogCapture logs;
    store_policy_cache("org:9", locked);
    EXPECT_EQ(logs.lines().size(), 1u);
    auto cache = nlohmann::json::parse(test::read_text(e.file));
    EXPECT_EQ(cache.size(), 1u);
    EXPECT_TRUE(cache.contains("org:9"));
}
