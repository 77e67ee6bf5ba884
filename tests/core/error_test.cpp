#include "core/error.hpp"

#include <gtest/gtest.h>

#include <stdexcept>

using halvo::Error;

TEST(Error, ChainIsOutermostFirstAndJoinedByColons) {
    Error e("connection refused");
    e.context("open the interactive pool").context("start the local index");
    EXPECT_EQ(e.display(), "start the local index: open the interactive pool: connection refused");
    EXPECT_EQ(e.outermost(), "start the local index");
    EXPECT_EQ(e.root_cause(), "connection refused");
    EXPECT_STREQ(e.what(), e.display().c_str());
}

TEST(Error, WithContextWrapsForeignExceptionsAndKeepsPayloads) {
    struct Payload {
        int status;
    };
    try {
        halvo::with_context("outer", [] { throw std::runtime_error("inner"); });
        FAIL();
    } catch (const Error& e) {
        EXPECT_EQ(e.display(), "outer: inner");
    }
    try {
        halvo::with_context("outer", [] { throw Error("inner").with_payload(Payload{429}); });
        FAIL();
    } catch (const Error& e) {
        ASSERT_NE(e.payload<Payload>(), nullptr);
        EXPECT_EQ(e.payload<Payload>()->status, 429);
        EXPECT_EQ(e.payload<int>(), nullptr);
        EXPECT_EQ(e.display(), "outer: inner");
    }
}
