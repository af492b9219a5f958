// The history of offered items, "VTAutoUpdate.csv": one line "id,version,flag" per item.
#include "updater/VeltranoUpdaterCore.h"
#include "updater/UpdaterLog.h"
#include <string>

namespace {
// The whole file, or false when it cannot be opened or read.
bool ReadWholeFile(const CString& strPath, std::string* pBytes)
{
    // OPEN_EXISTING makes a missing file a failure instead of creating an empty one, and sharing
    // write access lets the open succeed while another handle holds the file for writing.
    HANDLE h = CreateFileW(strPath, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE)
        return false;
    LARGE_INTEGER size = {};
    // A file of 64 MB or more counts as unreadable, which also keeps the size within the DWORD
    // that ReadFile takes.
    bool ok = GetFileSizeEx(h, &size) && size.QuadPart < 64LL * 1024 * 1024;
    if (ok) {
        pBytes->resize(static_cast<size_t>(size.QuadPart));
        DWORD got = 0;
        // An empty file succeeds without a read. A short read is a failure, so CreateUpdateHistroy
        // does not parse a cut history.
        ok = size.QuadPart == 0 ||
             (ReadFile(h, &(*pBytes)[0], static_cast<DWORD>(size.QuadPart), &got, nullptr) && got == size.QuadPart);
    }
    CloseHandle(h);
    return ok;
}

CString FromUtf8(const std::string& bytes, size_t first, size_t count)
{
    // MultiByteToWideChar fails on a length of 0, so an empty part of a line is answered before
    // the two calls that measure and then fill the buffer.
    if (count == 0)
        return CString();
    int n = MultiByteToWideChar(CP_UTF8, 0, bytes.data() + first, static_cast<int>(count), nullptr, 0);
    CString s;
    if (n > 0) {
        wchar_t* p = s.GetBuffer(n);
        MultiByteToWideChar(CP_UTF8, 0, bytes.data() + first, static_cast<int>(count), p, n);
        // With an explicit byte count the conversion writes no terminating null, so the length has
        // to be given here.
        s.ReleaseBuffer(n);
    }
    return s;
}

std::string ToUtf8(const CString& s)
{
    if (s.IsEmpty())
        return std::string();
    int n = WideCharToMultiByte(CP_UTF8, 0, s, s.GetLength(), nullptr, 0, nullptr, nullptr);
    std::string out(n > 0 ? n : 0, '\0');
    if (n > 0)
        WideCharToMultiByte(CP_UTF8, 0, s, s.GetLength(), &out[0], n, nullptr, nullptr);
    return out;
}

// Decimal integer as the C library reads it: blanks, a sign, digits; 0 without digits.
int LeadingInteger(const CString& s)
{
    const wchar_t* p = s;
    while (*p == L' ' || *p == L'\t' || *p == L'\n' || *p == L'\r' || *p == L'\v' || *p == L'\f')
        ++p;
    bool negative = false;
    if (*p == L'+' || *p == L'-')
        negative = *p++ == L'-';
    long long value = 0;
    while (*p >= L'0' && *p <= L'9') {
        value = value * 10 + (*p++ - L'0');
        // Cutting the value after each digit prevents overflow however many digits follow, yet
        // leaves room for the lowest int: "-2147483648" comes out unchanged, while "2147483648"
        // becomes 2147483647 below.
        if (value > 2147483648LL)
            value = 2147483648LL;
    }
    if (negative)
        value = -value;
    if (value > 2147483647LL)
        value = 2147483647LL;
    return static_cast<int>(value);
}

bool WriteAll(HANDLE h, const std::string& bytes)
{
    DWORD written = 0;
    return bytes.empty() ||
           (WriteFile(h, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) && written == bytes.size());
}
}  // namespace

void CVeltranoUpdaterCore::CreateUpdateHistroy()
{
    // The list is emptied before the file is opened, so a failed read leaves an empty history and
    // not the one of an earlier call.
    m_arrHistory.RemoveAll();
    std::string bytes;
    if (!ReadWholeFile(m_strHistoryPath, &bytes)) {
        UpdLogWarning(__LINE__, L"Warning:CVeltranoUpdaterApp::CreateUpdateHistroy: open file(VTAutoUpdate.csv) failed.");
        return;
    }
    size_t pos = 0;
    // SaveUpdateHistroy starts the file with a byte order mark. Left in, it would become part of
    // the first id, and IsReadCheck would not find that item.
    if (bytes.compare(0, 3, "\xEF\xBB\xBF") == 0)
        pos = 3;
    while (pos < bytes.size()) {
        size_t end = bytes.find('\n', pos);
        // The start of the next line is fixed before end is adjusted. A last line without a line
        // feed gets the file size here, which ends the loop.
        size_t next = end == std::string::npos ? bytes.size() : end + 1;
        if (end == std::string::npos)
            end = bytes.size();
        size_t len = end - pos;
        if (len > 0 && bytes[pos + len - 1] == '\r')
            --len;
        CString line = FromUtf8(bytes, pos, len);
        pos = next;

        line.Trim(L' ');
        CString id, version, rest;
        // The line is split at its first two commas: "P1,2.0,1" gives id "P1", version "2.0" and
        // rest "1". A line with fewer commas leaves the later parts empty, and an empty rest is
        // read as flag 0.
        int comma = line.Find(L',');
        if (comma < 0) {
            id = line;
        } else {
            id = line.Left(comma);
            rest = line.Mid(comma + 1);
            int comma2 = rest.Find(L',');
            if (comma2 < 0) {
                version = rest;
                rest.Empty();
            } else {
                version = rest.Left(comma2);
                rest = rest.Mid(comma2 + 1);
            }
        }
        CUpdateInfo info;
        info.SetId(id);
        info.SetVersion(version);
        info.m_bChecked = LeadingInteger(rest);
        m_arrHistory.Add(info);
    }
}

// Id and version must both match, so a new version of a known id counts as not in the history.
// *pnChecked is written only on TRUE, so the caller has to give it a starting value.
BOOL CVeltranoUpdaterCore::IsReadCheck(const CString& strId, const CString& strVersion, int* pnChecked)
{
    for (INT_PTR i = 0; i < m_arrHistory.GetSize(); ++i) {
        const CUpdateInfo& h = m_arrHistory.GetAt(i);
        if (h.GetId() == strId && h.GetVersion() == strVersion) {
            if (pnChecked)
                *pnChecked = h.m_bChecked;
            return TRUE;
        }
    }
    return FALSE;
}

// Merges the offered items into the history and writes the result. History A, B with offered B, C
// gives the lines A, B, C, where B comes from the offer. m_arrHistory itself is not changed.
BOOL CVeltranoUpdaterCore::SaveUpdateHistroy()
{
    // Lines of the old history keep their places; an offered id replaces its line.
    CUpdateInfoArray merged;
    merged.Copy(m_arrHistory);
    const INT_PTR fromHistory = merged.GetSize();
    CUpdateInfoArray fresh;
    for (INT_PTR i = 0; i < m_arrNeedUpdate.GetSize(); ++i) {
        const CUpdateInfo& offered = m_arrNeedUpdate.GetAt(i);
        INT_PTR found = -1;
        // Only the lines taken from the history are searched. New ids wait in fresh until the loop
        // is over, so an offered item does not replace another offered item that was added as new.
        for (INT_PTR j = 0; j < fromHistory && found < 0; ++j)
            if (merged.GetAt(j).GetId() == offered.GetId())
                found = j;
        if (found >= 0)
            merged.SetAt(found, offered);
        else
            fresh.Add(offered);
    }
    merged.Append(fresh);

    std::string bytes = "\xEF\xBB\xBF";
    for (INT_PTR i = 0; i < merged.GetSize(); ++i) {
        CString line;
        line.Format(L"%s,%s,%d\r\n", merged.GetAt(i).GetId(), merged.GetAt(i).GetVersion(),
                    merged.GetAt(i).m_bChecked);
        bytes += ToUtf8(line);
    }

    // Written beside the old file and put in its place only when complete.
    CString tempPath = m_strHistoryPath + L".tmp";
    // CREATE_ALWAYS overwrites a temporary file left by an interrupted save.
    HANDLE h = CreateFileW(tempPath, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    BOOL ok = h != INVALID_HANDLE_VALUE;
    DWORD error = ok ? ERROR_SUCCESS : GetLastError();
    if (ok) {
        // The data is flushed before the move, so the final name is not given to a file whose
        // content has yet to reach the disk.
        ok = WriteAll(h, bytes) && FlushFileBuffers(h);
        if (!ok)
            error = GetLastError();
        // The handle was opened without sharing, so it must be closed before the file can be
        // moved. The error code is taken before this call, which could overwrite it.
        CloseHandle(h);
        if (ok && !MoveFileExW(tempPath, m_strHistoryPath, MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
            error = GetLastError();
            ok = FALSE;
        }
        // After a failure the old history file is still in place, and only the incomplete copy is
        // removed.
        if (!ok)
            DeleteFileW(tempPath);
    }
    if (!ok) {
        UpdLogError(__LINE__, L"Error:CVeltranoUpdaterApp::SaveUpdateHistroy: save file(VTAutoUpdate.csv) failed.",
                    static_cast<int>(error));
        return FALSE;
    }
    return TRUE;
}
