/*
 * Tests process launching and counting in proc, the profile and settings functions over memory
 * stores, and the fake clock. Profile and win.ini stores are process-wide hooks: SetProfileStore
 * and SetWinIniStore return the earlier store, and each test puts it back when it finishes.
 * CFakeClockScope freezes time until Clock::Advance moves it, then brings the real clock back when
 * it ends.
 */
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <filesystem>
#include <thread>

#include "TestUtil.h"
#include "platform/Clock.h"
#include "platform/Process.h"
#include "platform/Settings.h"

namespace {

TEST(Process, ArgumentsReachTheProgramUnchanged) {
    testutil::TempDir dir;
    const std::string out = dir / "args.txt";
    // Characters a shell would act on arrive as plain text.
    const std::string tricky = "a b; rm -rf $HOME `x` \"q\" *";
    // The script writes each argument after $0 followed by a bar into the file named by $0, so any
    // argument split or expanded by a shell would change the file.
    int rc = proc::RunAndWait("sh", {"-c", "printf '%s|' \"$@\" > \"$0\"", out, tricky, "Иванов"});
    ASSERT_EQ(rc, 0);
    EXPECT_EQ(testutil::ReadFile(out), tricky + "|Иванов|");
    // A program that cannot be started gives -1 instead of an exit code.
    EXPECT_EQ(proc::RunAndWait("/no/such/program", {}), -1);
    std::string error;
    // Launch reports failure through both its return value and the error text.
    EXPECT_FALSE(proc::Launch("/no/such/program", {}, nullptr, &error));
    EXPECT_FALSE(error.empty());
}

TEST(Process, CountsRunningProcessesByName) {
    // The named program is expected to be running at least once, and a made-up name must count
    // zero.
    EXPECT_GE(proc::CountProcesses("platform_core_test"), 1);
    EXPECT_EQ(proc::CountProcesses("no-such-program-name-xyz"), 0);
    std::string dir = proc::SelfExeDir();
    // SelfExeDir ends with a separator, so a file name can be appended to it directly.
    EXPECT_EQ(dir.back(), '/');
}

TEST(Process, ProcessNamesAreComparedCaseSensitively) {
    // A program whose name has capitals, running from a copy of `sleep`.
    testutil::TempDir dir;
    // Adding the process id makes the name unique when several test runs share a machine.
    const std::string name = "LrCaseProbe" + std::to_string(getpid());
    std::error_code ec;
    std::filesystem::copy_file("/bin/sleep", dir / name, ec);
    ASSERT_FALSE(ec) << ec.message();
    std::filesystem::permissions(dir / name, std::filesystem::perms::owner_all);
    int pid = 0;
    ASSERT_TRUE(proc::Launch(dir / name, {"30"}, &pid));
    // The count is polled for up to 10000 while the copy starts up; the result is only checked
    // after the process has been killed, so no failure leaves it running.
    const bool seen = testutil::WaitUntil([&] { return proc::CountProcesses(name) == 1; }, 10000);
    const struct {
        std::string fragment;
        int count;
    } cases[] = {
        {name, 1},
        {"CaseProbe" + std::to_string(getpid()), 1},  // a part of the name
        {"lrcaseprobe" + std::to_string(getpid()), 0},
        {"LRCASEPROBE" + std::to_string(getpid()), 0},
        {"LrCaseprobe" + std::to_string(getpid()), 0},
    };
    for (const auto& c : cases) EXPECT_EQ(proc::CountProcesses(c.fragment), c.count) << c.fragment;
    kill(pid, SIGKILL);  // the process layer reaps it
    EXPECT_TRUE(seen);
}

TEST(Process, TextViewerIsASetting) {
    testutil::TempDir dir;
    CMemorySettingsStore store;
    // The earlier store is kept so the end of the test can install it again.
    ISettingsStore* prev = SetProfileStore(&store);
    const std::string marker = dir / "viewed";
    const std::string script = dir / "viewer.sh";
    // The viewer script writes its first argument into the marker file, which shows which path it
    // was given.
    testutil::WriteFile(script, "#!/bin/sh\nprintf '%s' \"$1\" > '" + marker + "'\n");
    std::filesystem::permissions(script, std::filesystem::perms::owner_all);
    WriteProfileString(kSettingsSection, "TextViewer", script);
    ASSERT_TRUE(proc::OpenInTextViewer("/data/report.txt"));
    // The viewer starts without being waited for, so this polls up to 200 times 10 ms, about two
    // seconds, for the marker.
    for (int i = 0; i < 200 && testutil::ReadFile(marker).empty(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(testutil::ReadFile(marker), "/data/report.txt");
    SetProfileStore(prev);
}

TEST(Settings, ProfileFunctionsOverAMemoryStore) {
    CMemorySettingsStore store, ini;
    ISettingsStore* prevProfile = SetProfileStore(&store);
    ISettingsStore* prevIni = SetWinIniStore(&ini);
    EXPECT_EQ(GetProfileInt("Регистратор", "Первый_КПВ", 3), 3);
    WriteProfileInt("Регистратор", "Первый_КПВ", 5);
    EXPECT_EQ(GetProfileInt("Регистратор", "Первый_КПВ", 3), 5);
    WriteProfileString("Регистратор", "TCP_Port", "22335abc");
    // Only the leading digits count, so "22335abc" reads as 22335.
    EXPECT_EQ(GetProfileInt("Регистратор", "TCP_Port", 0), 22335);
    EXPECT_EQ(GetProfileString("Регистратор", "Нет", "умолчание"), "умолчание");
    // An unset site name reads back as this fixed default text.
    EXPECT_EQ(GetSiteName(), "Не задано");
    SetSiteName("Пост №1");
    EXPECT_EQ(GetSiteName(), "Пост №1");
    SetProfileStore(prevProfile);
    SetWinIniStore(prevIni);
}

TEST(Clock, FakeTimeMovesOnlyWhenAdvanced) {
    LocalTime lt;
    lt.year = 2026;
    lt.month = 12;
    lt.day = 14;
    lt.hour = 10;
    {
        CFakeClockScope fake(lt);
        uint32_t tick = Clock::TickCount();
        std::time_t t = Clock::Now();
        EXPECT_EQ(Clock::NowLocal().hour, 10);
        Clock::Advance(1500);
        // The tick count moves by exactly the amount advanced, and by nothing else.
        EXPECT_EQ(Clock::TickCount() - tick, 1500u);
        // 1500 ms moves the time in whole seconds by only 1.
        EXPECT_EQ(Clock::Now(), t + 1);
        EXPECT_EQ(Clock::FormatNow("%Y%m%d"), "20261214");
    }
    // When the scope ends, the real clock is back in use.
    EXPECT_FALSE(Clock::IsFake());
}

}  // namespace
