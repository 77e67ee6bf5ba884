// Boot lock: one holder at a time, and a lock that cannot be tried fails open with its reason.
#include "instance/boot_lock.hpp"

#include <gtest/gtest.h>
#include <unistd.h>

#include "support/test_support.hpp"

using namespace halvo;
namespace fs = std::filesystem;

TEST(BootLock, SecondHolderWaitsThenBecomesSecondary) {
    test::TempDir tmp;
    auto first = instance::try_boot_lock(tmp / "kaddis.lock");
    ASSERT_EQ(first.outcome, instance::LockOutcome::primary);
    auto second = instance::try_boot_lock(tmp / "kaddis.lock", std::chrono::milliseconds(250),
                                          std::chrono::milliseconds(50));
    EXPECT_EQ(second.outcome, instance::LockOutcome::secondary);
    ::close(first.fd);
    auto third = instance::try_boot_lock(tmp / "kaddis.lock", std::chrono::milliseconds(0));
    EXPECT_EQ(third.outcome, instance::LockOutcome::primary);
    ::close(third.fd);
    // The file is never written.
    EXPECT_EQ(fs::file_size(tmp / "kaddis.lock"), 0u);
}

TEST(BootLock, UnopenableLockFileFailsOpenWithSignal) {
    test::TempDir tmp;
    test::ScopedEnv env{{"XDG_DATA_HOME", tmp.path().string()},
                        {"KADDIS_SMOKE_BOOT", std::nullopt}};
    auto dir = tmp / "ai.halvo.desktop";
    fs::create_directories(dir / "kaddis.lock");  // a folder where the file should be
    testing::internal::CaptureStderr();
    EXPECT_FALSE(instance::take_boot_lock());
    auto err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(
        err, "halvo: boot lock unavailable (open failed: Is a directory); proceeding as primary\n");
    auto spill = test::read_text(dir / "health-spill.jsonl");
    EXPECT_NE(spill.find("\"code\":\"boot_lock_unavailable\""), std::string::npos);
    EXPECT_NE(spill.find("\"reason\":\"open failed: Is a directory\""), std::string::npos);
    EXPECT_EQ(fs::status(dir).permissions() & fs::perms::all, fs::perms::owner_all);
}
