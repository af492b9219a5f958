// The network interface's own log file (rotated to one ".bak" generation at
// its size limit) and its in-memory event trace of the last 10000 entries.
#define NETIF_FILE_ID 2
#include "net/NetIFInternal.h"

#include <stdarg.h>
#include <stdio.h>
#include <string.h>

namespace {

// Every buffer handed to FormatMessageText must hold at least one byte more than this, 256 in all,
// because the terminator is written at index 255.
const size_t kMessageMax = 255;   // characters of one formatted message
const size_t kPathMax = 250;      // characters of a log or trace path

// Levels other than error and warning get the information prefix. The three prefixes are six
// characters each, so messages line up, and none is empty: a used trace slot therefore has text in
// it, which WriteTrace relies on to tell used slots from unused ones.
const char* LevelPrefix(DWORD dwLevel)
{
    switch (dwLevel) {
    case NETIF_LEVEL_ERROR: return "[ERR] ";
    case NETIF_LEVEL_WARN:  return "[WARN]";
    default:                return "[INFO]";
    }
}

// Consumes args, so a caller that needs the same arguments twice must copy them first, as _Fail
// does.
void FormatMessageText(char* pszOut, LPCSTR pszFormat, va_list args)
{
    // At most kMessageMax characters and the terminator.
    vsnprintf(pszOut, kMessageMax + 1, pszFormat, args);
    // Guarantees an end to the text whatever the formatting call returned; a longer message is cut
    // here without notice.
    pszOut[kMessageMax] = '\0';
}

// Appends pszText to pszOut (of dwCap bytes), each "\n" written as "\r\n"
// as a text-mode file would; returns the new length.
size_t AppendTextMode(char* pszOut, size_t nLen, size_t nCap, const char* pszText)
{
    // One step can store two characters and the terminator must still fit, hence the + 2. With
    // nCap 10 the last step starts at nLen 7: "\r\n" goes to 7 and 8, the terminator to 9. Text
    // that does not fit is dropped, and a "\r\n" pair is never split.
    for (const char* p = pszText; *p && nLen + 2 < nCap; ++p) {
        if (*p == '\n') pszOut[nLen++] = '\r';
        pszOut[nLen++] = *p;
    }
    pszOut[nLen] = '\0';
    return nLen;
}

// Writes a stamp of 24 characters, trailing blank included, and returns its length as the offset
// for the text that follows. snprintf returns the length it wanted rather than the length it
// stored, so the result is a usable offset only if the buffer has room for the whole stamp.
size_t FormatTimeStamp(char* pszOut, size_t nCap, const SYSTEMTIME& st)
{
    int n = snprintf(pszOut, nCap, "%04d/%02d/%02d %02d:%02d:%02d.%03ld ", st.wYear, st.wMonth, st.wDay,
                     st.wHour, st.wMinute, st.wSecond, static_cast<long>(st.wMilliseconds));
    return n > 0 ? static_cast<size_t>(n) : 0;
}

} // namespace

// An unusable path leaves the previous settings as they were. With a usable path the new paths are
// stored, but a level above information, a size outside 1 to 1024 KB or a lock that cannot be
// initialized turns logging off.
void QorVtNetIF::SetLogInfo(LPCSTR pszLogPath, DWORD dwLevel, DWORD dwSizeKB)
{
    if (!pszLogPath || !*pszLogPath || strlen(pszLogPath) > kPathMax) return;
    snprintf(m_szLogPath, sizeof(m_szLogPath), "%s", pszLogPath);
    snprintf(m_szLogBakPath, sizeof(m_szLogBakPath), "%s.bak", pszLogPath);
    DWORD dwNewLevel = (dwLevel > NETIF_LEVEL_INFO) ? NETIF_LEVEL_OFF : dwLevel;
    if (dwSizeKB >= 1 && dwSizeKB <= 1024) {
        // The limit is kept in bytes, so 64 KB becomes 65536, and _VWriteLog compares it with the
        // file size directly.
        m_dwLogSize = dwSizeKB * 1024;
    } else {
        m_dwLogSize = 0;
        dwNewLevel = NETIF_LEVEL_OFF;
    }
    if (dwNewLevel != NETIF_LEVEL_OFF) {
        DWORD dwError = 0;
        if (m_objLogLock.Initialize(&dwError) != 0) dwNewLevel = NETIF_LEVEL_OFF;
    }
    // Stored last, so the new level takes effect only once the paths, the limit and the lock are
    // ready.
    m_dwLogLevel = dwNewLevel;
}

// Turning tracing on replaces the ring, so entries recorded so far are lost unless WriteTrace was
// called before. Turning it off keeps the ring allocated, but nothing is added to it or written
// from it.
void QorVtNetIF::SetTraceInfo(LPCSTR pszTracePath, DWORD dwLevel)
{
    if (!pszTracePath || !*pszTracePath || strlen(pszTracePath) > kPathMax) return;
    snprintf(m_szTracePath, sizeof(m_szTracePath), "%s", pszTracePath);
    DWORD dwNewLevel = (dwLevel > NETIF_LEVEL_INFO) ? NETIF_LEVEL_OFF : dwLevel;
    // Messages that arrive while the ring is being replaced stop at the level check in _VPutTrace.
    m_dwTraceLevel = NETIF_LEVEL_OFF;
    if (dwNewLevel != NETIF_LEVEL_OFF) {
        DWORD dwError = 0;
        if (!_InitializeTrace() || m_objTraceLock.Initialize(&dwError) != 0) dwNewLevel = NETIF_LEVEL_OFF;
    }
    m_dwTraceLevel = dwNewLevel;
}

// Returns 1 with an empty ring, or 0 if the memory could not be had. The zeroed memory matters: an
// empty Text marks a slot as unused.
int QorVtNetIF::_InitializeTrace()
{
    _FinalizeTrace();
    m_pTraceRing = static_cast<NETIF_TRACE_SLOT*>(
        HeapAlloc(GetProcessHeap(), HEAP_ZERO_MEMORY, sizeof(NETIF_TRACE_SLOT) * NETIF_TRACE_SLOTS));
    m_dwTraceIndex = 0;
    return m_pTraceRing ? 1 : 0;
}

// Can be called repeatedly, since the pointer is cleared after the release.
void QorVtNetIF::_FinalizeTrace()
{
    if (m_pTraceRing) HeapFree(GetProcessHeap(), 0, m_pTraceRing);
    m_pTraceRing = nullptr;
    m_dwTraceIndex = 0;
}

void QorVtNetIF::_WriteLog(DWORD dwLevel, LPCSTR pszFormat, ...)
{
    va_list args;
    va_start(args, pszFormat);
    _VWriteLog(dwLevel, pszFormat, args);
    va_end(args);
}

void QorVtNetIF::_PutTrace(DWORD dwLevel, LPCSTR pszFormat, ...)
{
    va_list args;
    va_start(args, pszFormat);
    _VPutTrace(dwLevel, pszFormat, args);
    va_end(args);
}

// Reports one error to both the log and the trace; each applies its own level, so either may drop
// it.
void QorVtNetIF::_Fail(LPCSTR pszFormat, ...)
{
    va_list args, copy;
    va_start(args, pszFormat);
    // Formatting uses up a va_list, so the trace needs its own copy, taken before the log call.
    va_copy(copy, args);
    _VWriteLog(NETIF_LEVEL_ERROR, pszFormat, args);
    _VPutTrace(NETIF_LEVEL_ERROR, pszFormat, copy);
    va_end(copy);
    va_end(args);
}

void QorVtNetIF::_VWriteLog(DWORD dwLevel, LPCSTR pszFormat, va_list args)
{
    // A higher number means a less important message: with the level set to warning, errors and
    // warnings pass and information is dropped. Level 0 is refused at any setting.
    if (m_dwLogLevel == NETIF_LEVEL_OFF || dwLevel == 0 || dwLevel > m_dwLogLevel || !pszFormat) return;

    char szMessage[kMessageMax + 1];
    FormatMessageText(szMessage, pszFormat, args);
    SYSTEMTIME st;
    GetLocalTime(&st);
    // Room for the worst case, a message made of newlines only: 24 for the stamp, 6 for the prefix
    // and 2 * 255 for the text give 540 of the 590 bytes.
    char szLine[2 * (kMessageMax + 40)];
    size_t nLen = FormatTimeStamp(szLine, sizeof(szLine), st);
    nLen = AppendTextMode(szLine, nLen, sizeof(szLine), LevelPrefix(dwLevel));
    nLen = AppendTextMode(szLine, nLen, sizeof(szLine), szMessage);

    DWORD dwError = 0;
    // The size check, the rotation and the append form one step under this lock; otherwise two
    // writers could both decide to rotate and lose a generation. A positive result drops just this
    // line.
    int nLock = m_objLogLock.Lock(&dwError);
    if (nLock != 0) {
        if (nLock < 0) m_dwLogLevel = NETIF_LEVEL_OFF;  // the lock is broken: logging stops
        return;
    }

    WIN32_FILE_ATTRIBUTE_DATA fad;
    BOOL bWrite = TRUE;
    if (GetFileAttributesExA(m_szLogPath, GetFileExInfoStandard, &fad)) {
        ULONGLONG ullSize = (static_cast<ULONGLONG>(fad.nFileSizeHigh) << 32) | fad.nFileSizeLow;
        // Rotates before the line would cross the limit: at a limit of 1024, a file of 1000 bytes
        // and a line of 60 give 1060, so the file is moved first. An empty file is not rotated, so
        // it takes a line of any length.
        if (ullSize > 0 && ullSize + nLen > m_dwLogSize) {
            // MoveFileA does not replace an existing file, so the older backup has to go first. If
            // the move fails, the line is dropped rather than letting the log grow past its limit.
            DeleteFileA(m_szLogBakPath);
            if (!MoveFileA(m_szLogPath, m_szLogBakPath)) bWrite = FALSE;
        }
    }
    if (bWrite) {
        HANDLE hFile = CreateFileA(m_szLogPath, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                                   OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (hFile != INVALID_HANDLE_VALUE) {
            DWORD dwWritten = 0;
            // INVALID_SET_FILE_POINTER can also be a valid low half of a position, so only
            // GetLastError tells whether the seek failed.
            if (SetFilePointer(hFile, 0, nullptr, FILE_END) != INVALID_SET_FILE_POINTER ||
                GetLastError() == NO_ERROR)
                WriteFile(hFile, szLine, static_cast<DWORD>(nLen), &dwWritten, nullptr);
            CloseHandle(hFile);
        }
    }
    m_objLogLock.Unlock(&dwError);
}

void QorVtNetIF::_VPutTrace(DWORD dwLevel, LPCSTR pszFormat, va_list args)
{
    if (m_dwTraceLevel == NETIF_LEVEL_OFF || dwLevel == 0 || dwLevel > m_dwTraceLevel || !pszFormat ||
        !m_pTraceRing)
        return;

    DWORD dwError = 0;
    int nLock = m_objTraceLock.Lock(&dwError);
    if (nLock != 0) {
        // Written without holding the trace lock.
        _WriteLog(NETIF_LEVEL_ERROR, "%05d:%s:Failed to Lock(%d %d).\n", NETIF_SITE, __FUNCTION__,
                  nLock > 0 ? 1 : -1, dwError);
        if (nLock < 0) m_dwTraceLevel = NETIF_LEVEL_OFF;
        return;
    }
    try {
        char szMessage[kMessageMax + 1];
        FormatMessageText(szMessage, pszFormat, args);
        NETIF_TRACE_SLOT& slot = m_pTraceRing[m_dwTraceIndex];
        GetLocalTime(&slot.Time);
        snprintf(slot.Text, sizeof(slot.Text), "%s%s", LevelPrefix(dwLevel), szMessage);
        // Wraps to slot 0 after the last one, so the index always names the slot to be written
        // next, which in a full ring is the oldest.
        m_dwTraceIndex = (m_dwTraceIndex + 1) % NETIF_TRACE_SLOTS;
    } catch (...) {
        _WriteLog(NETIF_LEVEL_ERROR, "%05d:%s:Caught exception.\n", NETIF_SITE, __FUNCTION__);
    }
    m_objTraceLock.Unlock(&dwError);
}

// Writes the ring to the trace file and empties it on success; after a failure the entries stay
// for another attempt. Its own messages go through _WriteLog alone, so a dump adds nothing to the
// ring it is writing. With tracing off it writes no file and still returns RET_OK.
DWORD QorVtNetIF::WriteTrace(ERR_INFO* pErr)
{
    _WriteLog(NETIF_LEVEL_INFO, "%05d:>>> %s.\n", NETIF_SITE, __FUNCTION__);
    if (!pErr) {
        _WriteLog(NETIF_LEVEL_ERROR, "%05d:%s:Parameter error.\n", NETIF_SITE, __FUNCTION__);
        return RET_ERR_PARAMETER;
    }
    NetClearErr(pErr);
    DWORD dwRet = RET_OK;

    // The trace must never overwrite the log (an unset trace path cannot).
    if (m_szTracePath[0] && strcmp(m_szTracePath, m_szLogPath) == 0) {
        NetSetErr(pErr, NETIF_SITE, 0, 0);
        _WriteLog(NETIF_LEVEL_ERROR, "%05d:%s:Parameter error.\n", NETIF_SITE, __FUNCTION__);
        dwRet = RET_ERR_FILE;
    } else if (m_dwTraceLevel == NETIF_LEVEL_OFF || !m_pTraceRing) {
        _WriteLog(NETIF_LEVEL_INFO, "%05d:%s:no write mode.\n", NETIF_SITE, __FUNCTION__);
    } else {
        DWORD dwError = 0;
        int nLock = m_objTraceLock.Lock(&dwError);
        if (nLock != 0) {
            NetSetErr(pErr, NETIF_SITE, dwError, nLock > 0 ? 1 : static_cast<DWORD>(-1));
            _WriteLog(NETIF_LEVEL_ERROR, "%05d:%s:Failed to Lock(%d %d).\n", NETIF_SITE, __FUNCTION__,
                      nLock > 0 ? 1 : -1, dwError);
            dwRet = RET_ERR_OTHER;
        } else {
            // CREATE_ALWAYS discards the previous content, so the file holds the entries of one
            // dump only.
            HANDLE hFile = CreateFileA(m_szTracePath, GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS,
                                       FILE_ATTRIBUTE_NORMAL, nullptr);
            if (hFile == INVALID_HANDLE_VALUE) {
                DWORD dwOpenError = GetLastError();
                NetSetErr(pErr, NETIF_SITE, dwOpenError, dwOpenError);
                _WriteLog(NETIF_LEVEL_ERROR, "%05d:%s:Failed to open objFile.\n", NETIF_SITE, __FUNCTION__);
                dwRet = RET_ERR_FILE;
            } else {
                // Oldest entry first: once the ring has wrapped, the slot the
                // next entry would overwrite holds the oldest one.
                DWORD dwStart = m_pTraceRing[m_dwTraceIndex].Text[0] ? m_dwTraceIndex : 0;
                static const size_t kChunk = 64 * 1024;
                char* pBuf = static_cast<char*>(HeapAlloc(GetProcessHeap(), 0, kChunk));
                BOOL bOk = pBuf != nullptr;
                size_t nUsed = 0;
                for (DWORD i = 0; bOk && i < NETIF_TRACE_SLOTS; ++i) {
                    const NETIF_TRACE_SLOT& slot = m_pTraceRing[(dwStart + i) % NETIF_TRACE_SLOTS];
                    // Slots are filled in order, so the first empty one ends the entries.
                    if (!slot.Text[0]) break;
                    // Flushes while one more entry is sure to fit: its text can double if it is
                    // all newlines, and the 64 spare bytes cover the 24 of the stamp and the
                    // terminator.
                    if (kChunk - nUsed < 2 * NETIF_TRACE_TEXT + 64) {
                        DWORD dwWritten = 0;
                        // A short write counts as a failure, which ends the loop and keeps the
                        // ring.
                        bOk = WriteFile(hFile, pBuf, static_cast<DWORD>(nUsed), &dwWritten, nullptr) &&
                              dwWritten == nUsed;
                        nUsed = 0;
                    }
                    nUsed += FormatTimeStamp(pBuf + nUsed, kChunk - nUsed, slot.Time);
                    nUsed = AppendTextMode(pBuf, nUsed, kChunk, slot.Text);
                }
                if (bOk && nUsed) {
                    DWORD dwWritten = 0;
                    bOk = WriteFile(hFile, pBuf, static_cast<DWORD>(nUsed), &dwWritten, nullptr) &&
                          dwWritten == nUsed;
                }
                if (pBuf) HeapFree(GetProcessHeap(), 0, pBuf);
                CloseHandle(hFile);
                if (bOk) {
                    // Clearing the text of every slot makes the ring count as unwrapped again, so
                    // the next dump starts from slot 0.
                    ZeroMemory(m_pTraceRing, sizeof(NETIF_TRACE_SLOT) * NETIF_TRACE_SLOTS);
                    m_dwTraceIndex = 0;
                } else {
                    NetSetErr(pErr, NETIF_SITE, GetLastError(), 0);
                    _WriteLog(NETIF_LEVEL_ERROR, "%05d:%s:Caught exception.\n", NETIF_SITE, __FUNCTION__);
                    dwRet = RET_ERR_OTHER;
                }
            }
            m_objTraceLock.Unlock(&dwError);
        }
    }
    _WriteLog(NETIF_LEVEL_INFO, "%05d:<<< %s(%08x).\n", NETIF_SITE, __FUNCTION__, dwRet);
    return dwRet;
}
