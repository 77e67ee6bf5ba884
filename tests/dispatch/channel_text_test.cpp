// Channel message text helpers: image attachment ids, the other agent's mention, the visible-turn
// marker.
#include <gtest/gtest.h>

#include "channels/channel_text.hpp"
#include "core/error.hpp"

using namespace halvo;
using namespace halvo::channels;

TEST(ChannelText, ImageAttachmentIds) {
    using V = std::vector<std::string>;
    EXPECT_EQ(image_attachment_ids("see ![shot](attachment:a1) and ![](attachment:b2)"),
              (V{"a1", "b2"}));
    EXPECT_EQ(image_attachment_ids("![x](attachment:a1)![x](attachment:a1)"), (V{"a1", "a1"}));
    EXPECT_EQ(image_attachment_ids("[x](attachment:a1)"), V{});
    EXPECT_EQ(image_attachment_ids("![x](attachment:)"), V{});
    EXPECT_EQ(image_attachment_ids("![a]b](attachment:c3)"), V{});
}

TEST(ChannelText, OtherAgentMention) {
    struct Case {
        const char* text;
        std::optional<std::string> own;
        std::optional<std::string> want;
    };
    const Case cases[] = {
        {"hi [Bot](agent:  other-1 )", "me", "other-1"},
        {"hi [Bot](agent: me )", "me", std::nullopt},
        {"hi [Bot](agent:other-1)", std::nullopt, std::nullopt},
        {"[A](agent:agent) then [B](agent:b)", "me", std::nullopt},
        {"[A](agent:   )", "me", std::nullopt},
        {"[A](agent:x", "me", std::nullopt},
        {"no link", "me", std::nullopt},
        {"[A](agent:Me)", "me", "Me"},
    };
    for (const auto& c : cases) EXPECT_EQ(other_agent_mention(c.text, c.own), c.want) << c.text;
}

TEST(ChannelText, TurnAlreadyVisibleLooksAtTheOutermostTextOnly) {
    EXPECT_TRUE(is_turn_already_visible(Error("engine died after turn_already_visible")));
    EXPECT_FALSE(
        is_turn_already_visible(Error("turn_already_visible").context("channel turn failed")));
    EXPECT_FALSE(is_turn_already_visible(Error("Turn_Already_Visible")));
}
