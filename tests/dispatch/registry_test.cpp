// The registry: handlers fill the name table, a name outside the table or registered twice is a
// start-up fault, a frozen table does not change, and a name without a handler is not available.
#include <gtest/gtest.h>

#include "core/error.hpp"
#include "dispatch/error_text.hpp"
#include "dispatch/registry.hpp"
#include "invoke_helpers.hpp"

using namespace halvo;
using namespace halvo::dispatch;
using namespace halvo::dispatch::testing;

namespace {

std::string answer_one(Call&) {
    return "1";
}
std::string answer_two(Call&) {
    return "2";
}

std::string thrown_text(const std::function<void()>& fn) {
    try {
        fn();
    } catch (const Error& e) {
        return e.outermost();
    }
    return "nothing thrown";
}

}  // namespace

TEST(Registry, RefusesNamesOutsideTheTableTwiceRegisteredNamesAndNullHandlers) {
    Registry registry;
    registry.add("greet", &answer_one);
    EXPECT_TRUE(registry.has("greet"));
    EXPECT_FALSE(registry.has("sync_now"));
    EXPECT_FALSE(registry.has("no_such_command"));

    EXPECT_EQ(thrown_text([&] { registry.add("greet", &answer_two); }),
              "dispatch: command `greet` already has a handler");
    // Even the same handler again is a second registration.
    EXPECT_EQ(thrown_text([&] { registry.add("greet", &answer_one); }),
              "dispatch: command `greet` already has a handler");
    for (std::string name : {"gree", "Greet", "greet ", "no_such_command", ""})
        EXPECT_EQ(thrown_text([&] { registry.add(name, &answer_one); }),
                  "dispatch: cannot register `" + name + "`: no command of that name in the table")
            << name;
    EXPECT_EQ(thrown_text([&] { registry.add("sync_now", nullptr); }),
              "dispatch: cannot register `sync_now` without a handler");
    EXPECT_FALSE(registry.has("sync_now"));
}

TEST(Registry, AFrozenTableAnswersWhatWasRegisteredThenAndNothingLater) {
    Registry registry;
    registry.add("greet", &answer_one);
    auto before = registry.freeze();
    registry.add("sync_now", &answer_two);
    auto after = registry.freeze();

    EXPECT_EQ(before.view().size, kCommandCount);
    EXPECT_TRUE(routed(*before.find("greet")));
    EXPECT_FALSE(routed(*before.find("sync_now")));
    EXPECT_TRUE(routed(*after.find("sync_now")));
    // The frozen entries keep the table's order and modes.
    auto names = command_names();
    for (std::size_t i = 0; i < kCommandCount; ++i) {
        EXPECT_EQ(after.view().entries[i].name, names.entries[i].name);
        EXPECT_EQ(after.view().entries[i].mode, names.entries[i].mode);
    }

    auto app = make_app(make_invoke_handler(before));
    EXPECT_EQ(call(app, "greet", "{}"), ok("1"));
    EXPECT_EQ(call(app, "sync_now", "{}"), err("sync_now: not available in this build"));
    EXPECT_EQ(call(app, "nope_nope", "{}"), err("Command nope_nope not found"));
    auto app2 = make_app(make_invoke_handler(after));
    EXPECT_EQ(call(app2, "sync_now", "{}"), ok("2"));
}
