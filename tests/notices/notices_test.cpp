// Server notices against the real server and the loopback fake cloud: reading the check answer,
// replacing the cache, the rounds with their timing on a manual clock, receipts and their delivery.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include <nlohmann/json.hpp>

#include "fakes/cloud/signed_in.hpp"
#include "notices/check.hpp"
#include "notices/notices.hpp"
#include "notices/receipts.hpp"
#include "shell/shell.hpp"
#include "support/local_index_fixture.hpp"
#include "support/target_log_capture.hpp"

using namespace halvo;
using nlohmann::json;

namespace {

const char* kN1 = "11111111-2222-4333-8444-555555555551";
const char* kN2 = "11111111-2222-4333-8444-555555555552";
const char* kN3 = "11111111-2222-4333-8444-555555555553";

std::string notice(const char* id, const char* title, const char* severity = "info",
                   const char* starts = "2020-01-01T00:00:00Z",
                   const char* ends = "2099-01-01T00:00:00Z") {
    return std::string(R"({"id":")") + id + R"(","severity":")" + severity + R"(","title":")" +
           title + R"(","body":"b","starts_at":")" + starts + R"(","ends_at":")" + ends + R"("})";
}

class Notices : public test::LocalIndexFixture {
  protected:
    void SetUp() override {
        LocalIndexFixture::SetUp();
        cloud.emplace("org_a");
    }
    void TearDown() override {
        cloud.reset();
        LocalIndexFixture::TearDown();
    }
    fakes::FakeCloud& fake() { return cloud->fake; }
    std::vector<std::string> cached_titles() {
        std::vector<std::string> out;
        for (const auto& r : pool().query("select title from server_notices_cache order by id"))
            out.push_back(r.text("title"));
        return out;
    }
    void answer(const std::string& body) {
        fake().on("POST", "/notices/check", fakes::Answer::json(200, body));
    }
    int round() {
        int changed = 0;
        notices::run_notice_round(*cloud->access, pool(), [&] { ++changed; });
        return changed;
    }
    std::optional<fakes::SignedInCloud> cloud;
};

}  // namespace

TEST(NoticeReading, EachElementReadsOrIsDroppedWithItsReason) {
    const std::string good = notice(kN1, "T");
    struct Case {
        std::string element;
        bool reads;
        const char* reason;  // part of the warning
    };
    const Case cases[] = {
        {good, true, nullptr},
        {R"({"id":"{11111111-2222-4333-8444-555555555551}","severity":"","title":"","body":"",)"
         R"("starts_at":"2030-01-01T00:00:00+02:00","ends_at":"2030-01-02 00:00:00utc","x":[1]})",
         true, nullptr},
        {R"(["11111111222243338444555555555551","warn","T","B",null,"https://x",)"
         R"("2020-01-01T00:00:00Z","2099-01-01T00:00:00Z"])",
         true, nullptr},
        {R"(["11111111222243338444555555555551","warn","T","B",null,null,)"
         R"("2020-01-01T00:00:00Z","2099-01-01T00:00:00Z",9])",
         false, "invalid length"},
        {R"(["11111111222243338444555555555551"])", false, "struct WireNotice with 8 elements"},
        {R"("a notice")", false, "struct WireNotice"},
        {R"({"id":")" + std::string(kN1) +
             R"(","severity":"i","title":"T","starts_at":"2020-01-01T00:00:00Z",)"
             R"("ends_at":"2099-01-01T00:00:00Z"})",
         false, "`body`"},
        {R"({"id":")" + std::string(kN1) +
             R"(","severity":"i","title":5,"body":"b","starts_at":"2020-01-01T00:00:00Z",)"
             R"("ends_at":"2099-01-01T00:00:00Z"})",
         false, "a string"},
        {R"({"id":")" + std::string(kN1) +
             R"(","severity":"i","title":"T","body":"b","starts_at":"2030-01-01T00:00:00",)"
             R"("ends_at":"2099-01-01T00:00:00Z"})",
         false, nullptr},
    };
    for (const auto& c : cases) {
        test::TargetLogCapture logs("halvo_lib::notices");
        auto n = notices::decode_wire_notice(json::parse(c.element));
        EXPECT_EQ(n.has_value(), c.reads) << c.element;
        if (!c.reads) {
            ASSERT_EQ(logs.lines().size(), 1u) << c.element;
            const auto line = logs.lines()[0];
            EXPECT_EQ(line.rfind("warning|notices: one notice ignored (", 0), 0u) << line;
            if (c.reason) {
                EXPECT_NE(line.find(c.reason), std::string::npos) << line;
            }
        }
    }
    auto offset = notices::decode_wire_notice(json::parse(cases[1].element));
    EXPECT_EQ(format_rfc3339(offset->starts_at), "2029-12-31T22:00:00Z");
    EXPECT_EQ(offset->id.hyphenated(), kN1);
    EXPECT_EQ(offset->action_label, std::nullopt);
    auto read = notices::read_check_answer(
        {json::parse(good), json::parse(R"("x")"), json::parse(notice(kN2, "U"))});
    ASSERT_EQ(read.size(), 2u);
    EXPECT_EQ(read[1].title, "U");
}

TEST_F(Notices, ARoundReplacesTheCacheAndAnnouncesOnlyAChangedSetOfIds) {
    answer("[" + notice(kN2, "b") + "," + notice(kN1, "a") + "," + notice(kN3, "c") + "]");
    EXPECT_EQ(round(), 1);
    EXPECT_EQ(cached_titles(), (std::vector<std::string>{"a", "b", "c"}));
    auto body = json::parse(fake().requests().back().body);
    EXPECT_EQ(body["os"], "linux");
    EXPECT_EQ(body["channel"], "release");
    EXPECT_TRUE(Uuid::parse(body["machine_id"].get<std::string>()));

    // Same ids, other order and titles: updated, no event.
    answer("[" + notice(kN3, "C") + "," + notice(kN1, "A") + "," + notice(kN2, "B") + "]");
    EXPECT_EQ(round(), 0);
    EXPECT_EQ(cached_titles(), (std::vector<std::string>{"A", "B", "C"}));

    // One element lacks its title: it is dropped, and its cached row with it.
    answer("[" + notice(kN1, "A") + R"(,{"id":")" + kN2 +
           R"(","severity":"i","body":"b","starts_at":"2020-01-01T00:00:00Z",)"
           R"("ends_at":"2099-01-01T00:00:00Z"},)" +
           notice(kN3, "C") + "]");
    EXPECT_EQ(round(), 1);
    EXPECT_EQ(cached_titles(), (std::vector<std::string>{"A", "C"}));

    // Not an array: nothing stored.
    answer(R"({"notices":[]})");
    EXPECT_EQ(round(), 0);
    EXPECT_EQ(cached_titles(), (std::vector<std::string>{"A", "C"}));

    answer("[]");
    EXPECT_EQ(round(), 1);
    EXPECT_TRUE(cached_titles().empty());
    EXPECT_EQ(round(), 0);  // empty stays empty: no event
}

TEST_F(Notices, AFailedStoreKeepsThePreviousRowsAndStillShipsReceipts) {
    answer("[" + notice(kN1, "a") + "]");
    round();
    notices::save_notice_receipt(pool(), *Uuid::parse(kN3), notices::ReceiptColumn::shown_at);
    // An insert that fails halfway through the answer.
    pool().acquire()->run_script(
        "create function refuse_boom() returns trigger language plpgsql as $$ begin if new.title "
        "= 'boom' then raise exception 'refused'; end if; return new; end $$; create trigger "
        "refuse_boom before insert or update on server_notices_cache for each row execute "
        "function refuse_boom()");
    answer("[" + notice(kN2, "b") + "," + notice(kN3, "boom") + "]");
    fake().on("POST", std::string("/notices/") + kN3 + "/receipt",
              fakes::Answer::json(200, R"({"ok":true})"));
    EXPECT_EQ(round(), 0);
    EXPECT_EQ(cached_titles(), (std::vector<std::string>{"a"}));
    EXPECT_GE(fake().count("POST", std::string("/notices/") + kN3 + "/receipt"), 1u);
}

TEST_F(Notices, NothingIsAskedWhileSignedOutAndTheCacheStays) {
    answer("[" + notice(kN1, "a") + "]");
    round();
    session::session_store(std::nullopt)->clear();
    fake().clear_log();
    answer("[]");
    EXPECT_EQ(round(), 0);
    EXPECT_EQ(fake().requests().size(), 0u);
    ASSERT_EQ(notices::pending_notices(pool()).size(), 1u);
}

TEST_F(Notices, ACheckThatDoesNotAnswerInTimeIsDropped) {
    test::TargetLogCapture logs("halvo_lib::notices");
    fake().on("POST", "/notices/check",
              fakes::Answer::json(200, "[]").after(std::chrono::milliseconds(2000)));
    notices::NoticeCheckConfig config;
    config.limit = std::chrono::milliseconds(100);
    int changed = 0;
    notices::run_notice_round(
        *cloud->access, pool(), [&] { ++changed; }, config);
    EXPECT_EQ(changed, 0);
    EXPECT_TRUE(logs.has("debug|notices: check did not answer within 100ms; next round"))
        << testing::PrintToString(logs.lines());
}

TEST_F(Notices, PendingListOrderAndWindow) {
    pool().execute(
        "insert into server_notices_cache (id, severity, title, body, starts_at, ends_at) values "
        "($1, 'info', 'early', 'b', now() - interval '2 hours', now() + interval '1 hour'), "
        "($2, 'warn', 'late warn', 'b', now() - interval '1 hour', now() + interval '1 hour'), "
        "($3, 'info', 'over', 'b', now() - interval '2 hours', now() - interval '1 second')",
        {std::string(kN1), std::string(kN2), std::string(kN3)});
    auto list = notices::pending_notices(pool());
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0].title, "late warn");
    EXPECT_EQ(list[1].title, "early");
    EXPECT_FALSE(list[0].shown_at);
    notices::save_notice_receipt(pool(), *Uuid::parse(kN2), notices::ReceiptColumn::shown_at);
    notices::save_notice_receipt(pool(), *Uuid::parse(kN2), notices::ReceiptColumn::acked_at);
    list = notices::pending_notices(pool());
    EXPECT_TRUE(list[0].shown_at);  // still listed after it was shown and closed
    auto written = json::parse(rec::write(list[0]));
    EXPECT_TRUE(written.contains("shownAt"));
    EXPECT_TRUE(written.contains("actionLabel"));
}

TEST_F(Notices, ReceiptsAreOwedUntilTheCloudHasExactlyTheirState) {
    const auto n1 = *Uuid::parse(kN1), n2 = *Uuid::parse(kN2);
    const auto route1 = std::string("/notices/") + kN1 + "/receipt";
    const auto route2 = std::string("/notices/") + kN2 + "/receipt";
    auto owed = [&] {
        return pool()
            .query_one(
                "select count(*) as n from server_notice_receipts where synced_at "
                "is null")
            .int64("n");
    };
    fake().otherwise(fakes::Answer::json(503, R"({"message":"down"})"));
    notices::save_notice_receipt(pool(), n2, notices::ReceiptColumn::acked_at);
    notices::save_notice_receipt(pool(), n1, notices::ReceiptColumn::shown_at);
    auto first_shown = pool()
                           .query_one(
                               "select shown_at from server_notice_receipts where "
                               "notice_id = $1",
                               {n1})
                           .timestamptz_text("shown_at");
    fake().clear_log();
    notices::ship_notice_receipts(*cloud->access, pool());
    // Offline: the first in id order is tried, and the run stops there.
    EXPECT_EQ(fake().count("POST", route1), 1u);
    EXPECT_EQ(fake().count("POST", route2), 0u);
    EXPECT_EQ(owed(), 2);

    fake().on("POST", route1, fakes::Answer::json(200, R"({})"));
    fake().on("POST", route2, fakes::Answer::json(200, R"({"ok":false})"));
    notices::ship_notice_receipts(*cloud->access, pool());
    EXPECT_EQ(owed(), 0);
    auto body2 = json::parse(fake().requests().back().body);
    EXPECT_TRUE(body2["shown_at"].is_null());
    EXPECT_NE(body2["acked_at"].get<std::string>().find("+00:00"), std::string::npos);

    // Shown again: the first time stays, and the receipt is owed again.
    notices::save_notice_receipt(pool(), n1, notices::ReceiptColumn::shown_at);
    EXPECT_EQ(
        pool()
            .query_one("select shown_at from server_notice_receipts where notice_id = $1", {n1})
            .timestamptz_text("shown_at"),
        first_shown);
    EXPECT_EQ(owed(), 1);
    // Recording through the command's road also starts a delivery run of its own.
    notices::record_notice_receipt(cloud->access, pool(), n2, notices::ReceiptColumn::shown_at);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (owed() > 0 && std::chrono::steady_clock::now() < deadline) std::this_thread::yield();
    EXPECT_EQ(owed(), 0);
}

TEST(NoticeKick, SignalsAreOnePermitAndWakeAWaiter) {
    ManualClock clock;
    notices::NoticeKick kick;
    CancellationToken token;
    // Two signals while nobody waits: one permit, the next wait ends at once, the one after waits.
    kick.signal();
    kick.signal();
    EXPECT_TRUE(kick.wait(clock, std::chrono::seconds(1800), token));
    std::atomic<int> result{-1};
    std::thread waiter([&] { result = kick.wait(clock, std::chrono::seconds(1800), token); });
    ASSERT_TRUE(clock.wait_for_sleepers(1));
    clock.advance(std::chrono::seconds(1799));
    EXPECT_EQ(result.load(), -1);
    clock.advance(std::chrono::seconds(1));
    waiter.join();
    EXPECT_EQ(result.load(), 0);  // the period ran out

    std::thread kicked([&] { result = kick.wait(clock, std::chrono::seconds(1800), token); });
    ASSERT_TRUE(clock.wait_for_sleepers(1));
    kick.signal();
    kicked.join();
    EXPECT_EQ(result.load(), 1);
}

TEST_F(Notices, TheTaskAsksAtStartEveryPeriodAndTwoSecondsAfterAKick) {
    answer("[]");
    ManualClock clock;
    notices::NoticeKick kick;
    CancellationToken token;
    auto checks = [&] { return fake().count("POST", "/notices/check"); };
    shell::AppHandle app;
    std::thread task(
        [&] { notices::poll_server_notices(app, *cloud->access, pool(), clock, kick, token); });
    // Each wait of the loop is one sleep on the clock: the n-th wait begins after the n-th round.
    ASSERT_TRUE(clock.wait_for_sleeps_started(1));
    EXPECT_EQ(checks(), 1u);  // at start, without waiting
    clock.advance(std::chrono::seconds(1799));
    EXPECT_EQ(checks(), 1u);
    clock.advance(std::chrono::seconds(1));
    ASSERT_TRUE(clock.wait_for_sleeps_started(2));
    EXPECT_EQ(checks(), 2u);

    kick.signal();
    ASSERT_TRUE(clock.wait_for_sleeps_started(3));  // the 2 s after the kick
    EXPECT_EQ(checks(), 2u);
    kick.signal();  // during those 2 s: kept as one permit
    kick.signal();
    clock.advance(std::chrono::seconds(2));
    ASSERT_TRUE(clock.wait_for_sleeps_started(4));  // the permit ends the wait at once: 2 s again
    EXPECT_EQ(checks(), 3u);
    clock.advance(std::chrono::seconds(2));
    ASSERT_TRUE(clock.wait_for_sleeps_started(5));  // back to the period
    EXPECT_EQ(checks(), 4u);
    token.cancel();
    task.join();
    EXPECT_EQ(checks(), 4u);
}
