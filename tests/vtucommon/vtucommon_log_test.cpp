// The family's log writer: whole lines from many threads, levels, clock seam.
#include <gtest/gtest.h>
#include <windows.h>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>
#include "VtUTestSupport.h"
#include "common/VtUCommon.h"
#include "common/VtUSeams.h"

namespace {
// Checks the log writer and the replaceable clock by what they leave behind. The log tests open a
// LogCapture, write through WriteLog and read the captured text back, which Lines cuts at CRLF:
// "a\r\nb" gives "a" and "b", and a CRLF at the very end adds no empty entry. One test writes from
// eight threads at once and looks for torn, lost or reordered lines; another checks level
// filtering, line breaks and encoding. The clock test sets a fake clock, sleeps on it, and puts
// the real one back before it ends.
std::vector<std::string> Lines(const std::string& text)
{
    std::vector<std::string> lines;
    size_t pos = 0;
    while (pos < text.size()) {
        size_t end = text.find("\r\n", pos);
        if (end == std::string::npos) {
            lines.push_back(text.substr(pos));   // a cut line
            break;
        }
        lines.push_back(text.substr(pos, end - pos));
        pos = end + 2;
    }
    return lines;
}
}  // namespace

TEST(VtULog, EveryLineWholeFromEightThreads)
{
    vtutest::LogCapture log(false);
    const int kThreads = 8, kLines = 300;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([t] {
            for (int i = 0; i < kLines; ++i) {
                std::wstring text = L"Error:T" + std::to_wstring(t) + L" line " + std::to_wstring(i) +
                                    L" " + std::wstring(200, static_cast<wchar_t>(L'a' + t)) + L" end";
                // The source line argument 10 + t also names the thread, so the prefix
                // ".\LogTest(12) -1 " must belong to text from thread 2. A prefix mixed with
                // another thread's text is caught by this.
                WriteLog(L"", L".\\LogTest", 10 + t, -1, text.c_str(), VTU_LOG_ERROR, -1);
            }
        });
    }
    for (auto& th : threads)
        th.join();

    std::vector<std::string> lines = Lines(log.Text());
    ASSERT_EQ(lines.size(), static_cast<size_t>(kThreads * kLines));
    // A missing key starts at 0, the first number each thread writes, so no setup is needed.
    // Threads may interleave freely; only the order within one thread is checked.
    std::map<int, int> next;   // per thread, the next expected line number
    for (const std::string& line : lines) {
        size_t at = line.find("Error:T");
        ASSERT_NE(at, std::string::npos) << line;
        int t = -1, i = -1;
        ASSERT_EQ(sscanf(line.c_str() + at, "Error:T%d line %d", &t, &i), 2) << line;
        ASSERT_GE(t, 0);
        ASSERT_LT(t, kThreads);
        // The 200 equal letters and " end" make a tail of 205 characters that differs per thread,
        // so a line cut short or mixed with another fails the comparison.
        std::string tail = " " + std::string(200, static_cast<char>('a' + t)) + " end";
        EXPECT_EQ(line.substr(line.size() - tail.size()), tail) << line;
        EXPECT_NE(line.find(".\\LogTest(" + std::to_string(10 + t) + ") -1 "), std::string::npos) << line;
        EXPECT_EQ(i, next[t]) << line;
        next[t] = i + 1;
    }
}

TEST(VtULog, LevelsAndLineBreaks)
{
    {
        vtutest::LogCapture log(false);
        // Without the raised level this line is dropped, so three writes leave two lines.
        WriteLog(L"", L".\\LogTest", 1, 0, L"Info :hidden", VTU_LOG_INFO, -1);
        WriteLog(L"", L".\\LogTest", 2, 0, L"Warning:two\r\nlines", VTU_LOG_WARNING, -1);
        WriteLog(L"", L".\\LogTest", 3, 5, L"Error:shown", VTU_LOG_ERROR, -1);
        std::vector<std::string> lines = Lines(log.Text());
        ASSERT_EQ(lines.size(), 2u);
        // CR and LF become one space each, hence two spaces, and the entry stays a single line.
        EXPECT_NE(lines[0].find("Warning:two  lines"), std::string::npos) << lines[0];
        EXPECT_NE(lines[1].find("(3) 5 Error:shown"), std::string::npos) << lines[1];
    }
    {
        // LogLevel 3 in the settings file of the family folder adds the information lines.
        vtutest::LogCapture log(true);
        WriteLog(L"", L".\\LogTest", 1, 0, L"Info :shown \x65E5\x672C", VTU_LOG_INFO, -1);
        // The log text is UTF-8: the two wide characters come out as three bytes each.
        EXPECT_TRUE(log.Contains("Info :shown \xE6\x97\xA5\xE6\x9C\xAC"));
        wchar_t path[MAX_PATH];
        ASSERT_TRUE(VtUGetLogFilePath(path, MAX_PATH));
        EXPECT_EQ(std::wstring(path), log.Folder() / L"vtucommon_test.log");
    }
}

TEST(VtUClock, FakeClockRecordsSleepsAndMovesNow)
{
    SYSTEMTIME start = {};
    start.wYear = 2026;
    start.wMonth = 3;
    start.wDay = 8;
    start.wHour = 6;
    start.wMinute = 59;
    start.wSecond = 59;
    VtUSeamUseFakeClock(5000, &start);
    VtUSleep(1000);
    VtUSleep(800);
    EXPECT_EQ(VtUSeamGetSleepCount(), 2);
    EXPECT_EQ(VtUSeamGetSleep(0), 1000u);
    EXPECT_EQ(VtUSeamGetSleep(1), 800u);
    // Sleeping moves the fake time without waiting: 5000 + 1000 + 800 = 6800 ms.
    EXPECT_EQ(VtUGetTickCount64(), 6800u);
    SYSTEMTIME now = {};
    VtUGetUtcNow(&now);
    // The same 1800 ms carry 06:59:59.000 over the minute and the hour to 07:00:00.800.
    EXPECT_EQ(now.wHour, 7);
    EXPECT_EQ(now.wMinute, 0);
    EXPECT_EQ(now.wSecond, 0);
    EXPECT_EQ(now.wMilliseconds, 800);
    VtUSeamUseRealClock();
    // Going back to the real clock also empties the list of recorded sleeps.
    EXPECT_EQ(VtUSeamGetSleepCount(), 0);
}
