/*
 * Tests the day logs written through WriteAppLog, WriteOpvLog, WriteSmsLog and WriteConsoleLog,
 * with the clock held fixed and a temporary data root. Each test sets a fake local time first,
 * because the file name and the time prefix both come from it. SetUp must create the LOG folder,
 * since the writers never create one. TearDown undoes both global settings so later tests see the
 * real clock and no root.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <thread>
#include <vector>

#include "TestUtil.h"
#include "platform/Clock.h"
#include "platform/CodePage.h"
#include "platform/DataRoot.h"
#include "platform/DayLog.h"

namespace {

// This builds a LocalTime from its six fields and leaves any other members at their default
// values.
LocalTime At(int y, int mo, int d, int h, int mi, int s) {
    LocalTime t;
    t.year = y;
    t.month = mo;
    t.day = d;
    t.hour = h;
    t.minute = mi;
    t.second = s;
    return t;
}

class DayLogTest : public ::testing::Test {
protected:
    // The writers look for LOG under the data root, so the folder exists before any write, and
    // SetDataRoot points the global root at the temporary directory.
    void SetUp() override {
        std::filesystem::create_directories(root / "LOG");
        SetDataRoot(root.Path());
    }
    // Clock and data root are process-wide, so both are reset here or they would leak into the
    // next test.
    void TearDown() override {
        Clock::UseReal();
        SetDataRoot("");
    }
    testutil::TempDir root;
};

TEST_F(DayLogTest, ALineIsTimeTwoBlanksTextCrLfInCp1251) {
    Clock::SetFakeLocal(At(2026, 12, 14, 14, 5, 9));
    WriteAppLog("Приложение остановлено");
    // A line is laid out as HH:MM:SS, two blanks, the text converted to CP1251, then CR LF.
    std::string want = "14:05:09  " + cp::Utf8ToCp1251("Приложение остановлено") + "\r\n";
    EXPECT_EQ(testutil::ReadFile(root / "LOG/20261214.log"), want);
}

TEST_F(DayLogTest, EachKindHasItsFileName) {
    Clock::SetFakeLocal(At(2026, 3, 7, 8, 0, 0));
    WriteAppLog("a");
    WriteOpvLog("o");
    WriteSmsLog("s");
    WriteConsoleLog("c");
    EXPECT_EQ(testutil::ReadFile(root / "LOG/20260307_OPV.log"), "08:00:00  o\r\n");
    EXPECT_EQ(testutil::ReadFile(root / "LOG/20260307_SMS.log"), "08:00:00  s\r\n");
    // The console log alone puts the date as day, month, year: 7 March 2026 gives 07032026, while
    // the other kinds use 20260307 with an optional _OPV or _SMS suffix.
    EXPECT_EQ(testutil::ReadFile(root / "LOG/07032026.log"), "08:00:00  c\r\n");
    EXPECT_EQ(testutil::ReadFile(root / "LOG/20260307.log"), "08:00:00  a\r\n");
}

TEST_F(DayLogTest, MidnightStartsANewFile) {
    Clock::SetFakeLocal(At(2026, 12, 31, 23, 59, 59));
    WriteAppLog("before");
    // The advance is in milliseconds, so 1000 moves 23:59:59 on 31 December to 00:00:00 on 1
    // January, and the date in the file name rolls over into the next year.
    Clock::Advance(1000);
    WriteAppLog("after");
    EXPECT_EQ(testutil::ReadFile(root / "LOG/20261231.log"), "23:59:59  before\r\n");
    EXPECT_EQ(testutil::ReadFile(root / "LOG/20270101.log"), "00:00:00  after\r\n");
}

TEST_F(DayLogTest, LineEndsInsideTheTextBecomeCrLf) {
    Clock::SetFakeLocal(At(2026, 1, 2, 3, 4, 5));
    WriteOpvLog("one\r\n");
    // Each LF in the text becomes CR LF, so "one\r\n" turns into "one\r\r\n", and the line's own
    // CR LF is then appended after it.
    EXPECT_EQ(testutil::ReadFile(root / "LOG/20260102_OPV.log"), "03:04:05  one\r\r\n\r\n");
}

TEST_F(DayLogTest, FolderIsFoundWithoutCaseAndNeverCreated) {
    Clock::SetFakeLocal(At(2026, 1, 2, 3, 4, 5));
    // Renaming the folder to lowercase shows that the writer matches the folder name without
    // regard to case.
    std::filesystem::rename(root / "LOG", root / "log");
    WriteAppLog("x");
    EXPECT_TRUE(std::filesystem::exists(root / "log/20260102.log"));

    std::filesystem::remove_all(root / "log");
    // Once the folder is gone the write goes nowhere, and neither spelling of the folder is
    // created.
    WriteAppLog("lost");
    EXPECT_FALSE(std::filesystem::exists(root / "LOG"));
    EXPECT_FALSE(std::filesystem::exists(root / "log"));

    SetDataRoot("");
    // With an empty root, Write returns false instead of writing anywhere.
    EXPECT_FALSE(g_AppLog.Write("", "nothing while the root is empty"));
}

TEST_F(DayLogTest, ConcurrentWritersNeverTearALine) {
    const int kThreads = 8, kLines = 300;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([t] {
            // Each thread's text has the same length, because every thread number is a single
            // digit, and the thread is marked by its last 200 letters.
            std::string text = "поток " + std::to_string(t) + " " + std::string(200, static_cast<char>('a' + t));
            for (int i = 0; i < kLines; ++i) WriteAppLog(text);
        });
    for (auto& th : threads) th.join();
    std::string all;
    for (const auto& e : std::filesystem::directory_iterator(root / "LOG")) all += testutil::ReadFile(e.path());
    int count = 0;
    size_t pos = 0;
    while (pos < all.size()) {
        size_t end = all.find("\r\n", pos);
        ASSERT_NE(end, std::string::npos);
        std::string line = all.substr(pos, end - pos);
        // "HH:MM:SS  " + text: the text is one thread's, whole.
        ASSERT_GE(line.size(), 10u);
        // The 10 bytes of "HH:MM:SS  " are dropped, and the rest is converted back from CP1251 so
        // its size can be compared in UTF-8 bytes.
        std::string text = cp::Cp1251ToUtf8(line.substr(10));
        ASSERT_EQ(text.size(), std::string("поток 0 ").size() + 200) << line;
        char c = text.back();
        // Everything after the prefix must be the one repeated letter, so text from two threads
        // mixed inside one line shows up here.
        EXPECT_EQ(text.find_first_not_of(c, std::string("поток 0 ").size()), std::string::npos) << line;
        ++count;
        pos = end + 2;
    }
    // Every one of the 8 × 300 = 2400 lines must appear, whichever dated files they landed in.
    EXPECT_EQ(count, kThreads * kLines);
}

}  // namespace
