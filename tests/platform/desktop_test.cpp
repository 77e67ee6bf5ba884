// What the opener agrees to open: web addresses only over http(s), and only paths that exist.
#include <gtest/gtest.h>

#include "core/error.hpp"
#include "platform/desktop.hpp"
#include "support/test_support.hpp"

using namespace halvo;

namespace {

std::string refusal(const std::string& target) {
    try {
        platform::reveal_in_explorer(target);
    } catch (const Error& e) {
        return e.display();
    }
    return "";
}

TEST(Opener, OnlyWebAddressesAndExistingPaths) {
    EXPECT_EQ(refusal("file:///etc/passwd"), "refusing to open a file: address");
    EXPECT_EQ(refusal("javascript:alert(1)"), "refusing to open a javascript: address");
    EXPECT_EQ(refusal("SMB://host/share"), "refusing to open a smb: address");
    test::TempDir dir("halvo-open");
    EXPECT_EQ(refusal((dir / "missing").string()), "nothing at " + (dir / "missing").string());
    EXPECT_THROW(platform::reveal_item(dir / "missing"), Error);

    EXPECT_EQ(platform::address_scheme("https://x.example/a"), "https");
    EXPECT_EQ(platform::address_scheme("C:\\Users\\me"), std::nullopt);  // a drive, not a scheme
    EXPECT_EQ(platform::address_scheme("/home/me/a:b"), std::nullopt);
    EXPECT_EQ(platform::address_scheme("notes/a.md"), std::nullopt);
}

}  // namespace
