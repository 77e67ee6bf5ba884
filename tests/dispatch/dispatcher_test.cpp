// The dispatcher: not-found answers, the two modes, argument and state failures, bad payloads, and
// one answer per call; through the in-process path of the headless shell.
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "context/app_context.hpp"
#include "dispatch/args.hpp"
#include "dispatch/error_text.hpp"
#include "invoke_helpers.hpp"
#include "shell_commands/commands.hpp"

using namespace halvo;
using namespace halvo::dispatch;
using namespace halvo::dispatch::testing;

namespace {

std::atomic<int> bodies_run{0};
std::atomic<std::thread::id> last_thread;

std::string echo_text(Call& c) {
    auto v = json_field<std::string>(c, "value");
    auto extra = json_field<std::optional<std::string>>(c, "extra");
    ++bodies_run;
    last_thread = std::this_thread::get_id();
    return json_string(v + (extra ? "+" + *extra : ""));
}

std::string with_state(Call& c) {
    auto present = c.context().refresh_live_sessions.need(c);
    auto missing = c.context().agents.need(c);
    auto v = json_field<std::string>(c, "value");
    ++bodies_run;
    return json_text(nlohmann::json(present != nullptr));
}

std::string no_args(Call&) {
    ++bodies_run;
    return kJsonNull;
}

std::string failing(Call& c) {
    (void)json_field<bool>(c, "flag");
    throw Error("db connection refused").context("This conversation isn't available.");
}

// Finishes only while another call of it is in flight at the same time.
std::mutex overlap_mu;
std::condition_variable overlap_cv;
int overlap_in = 0;
std::string overlap(Call& c) {
    auto tag = json_field<std::string>(c, "tag");
    std::unique_lock lk(overlap_mu);
    ++overlap_in;
    overlap_cv.notify_all();
    bool both = overlap_cv.wait_for(lk, std::chrono::seconds(10), [] { return overlap_in >= 2; });
    last_thread = std::this_thread::get_id();
    return json_string(both ? tag : "alone");
}

constexpr CommandTable kTestTable{std::array<Command, 6>{{
    {"echo_text", Mode::sync, &echo_text},
    {"echo_async", Mode::async, &echo_text},
    {"with_state", Mode::sync, &with_state},
    {"no_args", Mode::sync, &no_args},
    {"failing", Mode::async, &failing},
    {"overlap", Mode::async, &overlap},
}}};

shell::AppHandle test_app() {
    // One service is set, the agent manager is not.
    auto ctx = std::make_shared<context::AppContext>();
    ctx->refresh_live_sessions.set(std::make_shared<context::RefreshLiveSessions>());
    return make_app(make_invoke_handler(kTestTable.view()), {}, ctx);
}

}  // namespace

TEST(Dispatcher, UnknownNamesAreAnsweredWithTheNameAsSent) {
    auto app = make_app(handler_of(&shell_commands::register_commands));
    EXPECT_EQ(call(app, "greet", R"({"name":"Ana"})"),
              ok(R"("Hello, Ana! You've been greeted from Halvo!")"));
    for (std::string name : std::vector<std::string>{"Greet", "greet ", "gree", "",
                                                     std::string(36, 'x'), std::string(200, 'g')})
        EXPECT_EQ(call(app, name, "{}"), err("Command " + name + " not found")) << name;
    // A name that is not UTF-8 is shown with replacement characters.
    EXPECT_EQ(call(app,
                   "gr\xff"
                   "et",
                   "{}"),
              err("Command gr\xef\xbf\xbd"
                  "et not found"));
}

TEST(Dispatcher, InvokeHandlerReportsWhetherItTookTheCall) {
    auto app = test_app();
    int answers = 0;
    shell::InvokeResponder r([&](bool, std::string) { ++answers; });
    EXPECT_FALSE(
        invoke_handler(kTestTable.view(), app, {.command = "echo_tex", .payload = "{}"}, r));
    EXPECT_EQ(answers, 0);
    EXPECT_TRUE(invoke_handler(kTestTable.view(), app,
                               {.command = "echo_text", .payload = R"({"value":"a"})"}, r));
    EXPECT_EQ(answers, 1);  // synchronous: answered before returning
}

TEST(Dispatcher, SynchronousCommandsRunOnTheCallingThreadAndAsynchronousOnesElsewhere) {
    auto app = test_app();
    EXPECT_EQ(call(app, "echo_text", R"({"value":"x"})"), ok(R"("x")"));
    EXPECT_EQ(last_thread.load(), std::this_thread::get_id());
    EXPECT_EQ(call(app, "echo_async", R"({"value":"y"})"), ok(R"("y")"));
    EXPECT_NE(last_thread.load(), std::this_thread::get_id());
}

TEST(Dispatcher, ArgumentFailuresAnswerTheirTextAndRunNoBody) {
    auto app = test_app();
    struct Case {
        std::string name;
        shell::InvokeRequest req;
        Answer want;
    };
    std::vector<Case> cases = {
        {"missing key",
         {.command = "echo_text", .payload = R"({"other":1})"},
         err("command echo_text missing required key value")},
        {"not an object",
         {.command = "echo_text", .payload = "[1,2]"},
         err("command echo_text missing required key value")},
        {"wrong type",
         {.command = "echo_text", .payload = R"({"value":5})"},
         err("invalid args `value` for command `echo_text`: invalid type: integer `5`, expected a "
             "string")},
        {"null for required",
         {.command = "echo_async", .payload = R"({"value":null})"},
         err("invalid args `value` for command `echo_async`: invalid type: null, expected a "
             "string")},
        {"raw bytes",
         {.command = "echo_text", .payload = "\x01\x02", .raw_payload = true},
         err("command echo_text expected a value for key value but the IPC call used a bytes "
             "payload")},
        {"state never registered",
         {.command = "with_state", .payload = R"({"value":"v"})"},
         err("command with_state needs the managed state `manager`, which was never registered at "
             "start-up")},
        {"not JSON",
         {.command = "echo_text", .payload = R"({"value":)"},
         err("command echo_text received a payload that is not valid JSON: parse error at line 1, "
             "column 10: syntax error while parsing value - "
             "unexpected end of input; expected '[', '{', or a literal")},
        {"second bad key wins after first good",
         {.command = "echo_text", .payload = R"({"value":"a","extra":7})"},
         err("invalid args `extra` for command `echo_text`: invalid type: integer `7`, expected a "
             "string")},
    };
    for (auto& c : cases) {
        int before = bodies_run;
        EXPECT_EQ(call(app, c.req), c.want) << c.name;
        EXPECT_EQ(bodies_run, before) << c.name;
    }
}

TEST(Dispatcher, RefusesIllFormedUtf8AndOversizedPayloadsBeforeAnyBody) {
    auto app = test_app();
    int before = bodies_run;
    auto bad = call(app, "no_args", "{\"value\":\"a\xc3\x28\"}");
    EXPECT_FALSE(bad.ok);
    EXPECT_TRUE(bad.body.rfind("command no_args received a payload that is not valid JSON: ", 0) ==
                0)
        << bad.body;
    std::string big = R"({"value":")" + std::string(kMaxJsonPayloadBytes, 'a') + R"("})";
    EXPECT_EQ(call(app, "no_args", big),
              err("command no_args payload is too large (" + std::to_string(big.size()) +
                  " bytes; max " + std::to_string(kMaxJsonPayloadBytes) + ")"));
    EXPECT_EQ(bodies_run, before);
}

TEST(Dispatcher, ExtraKeysAreIgnoredAndNullOptionalsAreAbsent) {
    auto app = test_app();
    EXPECT_EQ(call(app, "echo_text", R"({"value":"a","zzz":[1],"extra":null})"), ok(R"("a")"));
    EXPECT_EQ(call(app, "echo_text", R"({"value":"a","extra":"b"})"), ok(R"("a+b")"));
    EXPECT_EQ(call(app, "with_state", R"({"value":"a"})").ok, false);
    // Commands without arguments accept an empty payload, and raw bytes.
    EXPECT_EQ(call(app, "no_args", ""), ok("null"));
    EXPECT_EQ(call(app, {.command = "no_args", .payload = "\xff\xfe", .raw_payload = true}),
              ok("null"));
}

TEST(Dispatcher, BodyFailuresAnswerTheOutermostText) {
    auto app = test_app();
    EXPECT_EQ(call(app, "failing", R"({"flag":true})"), err("This conversation isn't available."));
}

TEST(Dispatcher, OverlappingAsynchronousCallsEachGetTheirOwnAnswer) {
    auto app = test_app();
    Answer a, b;
    std::thread t1([&] { a = call(app, "overlap", R"({"tag":"one"})"); });
    std::thread t2([&] { b = call(app, "overlap", R"({"tag":"two"})"); });
    t1.join();
    t2.join();
    EXPECT_EQ(a, ok(R"("one")"));
    EXPECT_EQ(b, ok(R"("two")"));
}
