// Until the family library is linked: the lines are kept in memory and written
// to the debugger output.
#include "updater/UpdaterLog.h"
#include "updater/UpdaterLogStandIn.h"
#include <mutex>
#include <string>
#include <vector>

namespace {
std::mutex g_lock;
std::vector<std::wstring> g_lines;
}

void UpdaterLog(LPCWSTR pszSource, int nLine, int nLevel, const CString& strText)
{
    (void)pszSource;
    (void)nLine;
    (void)nLevel;
    std::lock_guard<std::mutex> guard(g_lock);
    g_lines.push_back(strText.GetString());
    OutputDebugStringW(strText);
}

std::vector<std::wstring> UpdaterLogStandInLines()
{
    std::lock_guard<std::mutex> guard(g_lock);
    return g_lines;
}

void UpdaterLogStandInClear()
{
    std::lock_guard<std::mutex> guard(g_lock);
    g_lines.clear();
}
