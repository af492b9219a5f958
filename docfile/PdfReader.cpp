/*
 * Serves a file through one 16 KiB window that follows a logical position. Open records the file's
 * size, and Seek moves just the logical position without touching the disk. ReadLine and short
 * Read calls copy from the window and let Fill reload it, while long Read calls bypass it. A
 * failed Open leaves the object closed, and reading a closed object returns false.
 */
#include "docfile/PdfReader.h"

#include <cstring>

bool QorPdfReader::Open(const wchar_t* path)
{
    Close();
    m_file = CreateFileW(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL,
                         nullptr);
    if (m_file == INVALID_HANDLE_VALUE)
        return false;
    LARGE_INTEGER size{};
    if (!GetFileSizeEx(m_file, &size) || size.QuadPart < 0) {
        Close();
        return false;
    }
    m_size = uint64_t(size.QuadPart);
    m_pos = m_bufStart = 0;
    m_bufLen = 0;
    return true;
}

void QorPdfReader::Close()
{
    if (m_file != INVALID_HANDLE_VALUE)
        CloseHandle(m_file);
    m_file = INVALID_HANDLE_VALUE;
    m_size = m_pos = m_bufStart = 0;
    m_bufLen = 0;
}

bool QorPdfReader::Seek(uint64_t pos)
{
    if (!IsOpen() || pos > m_size)
        return false;
    m_pos = pos;
    return true;
}

// Puts the byte at m_pos into the window. A reload starts the window exactly at m_pos, so success
// means at least one byte is available there.
bool QorPdfReader::Fill()
{
    if (m_pos >= m_bufStart && m_pos < m_bufStart + m_bufLen)
        return true;
    if (m_pos >= m_size)
        return false;
    LARGE_INTEGER at;
    at.QuadPart = LONGLONG(m_pos);
    DWORD done = 0;
    // Emptied first, so that a failed read cannot leave the old range describing overwritten
    // bytes.
    m_bufLen = 0;
    if (!SetFilePointerEx(m_file, at, nullptr, FILE_BEGIN) || !ReadFile(m_file, m_buf, sizeof m_buf, &done, nullptr) ||
        done == 0)
        return false;
    m_bufStart = m_pos;
    m_bufLen = done;
    return true;
}

bool QorPdfReader::ReadLine(std::string& line, size_t maxChars)
{
    line.clear();
    if (!IsOpen())
        return false;
    while (line.size() < maxChars && m_pos < m_size) {
        if (!Fill())
            return false;
        const char* p = m_buf + (m_pos - m_bufStart);
        size_t avail = size_t(m_bufStart + m_bufLen - m_pos);
        // A longer line comes back in pieces: with maxChars 10, a 25-character line takes three
        // calls giving 10, 10 and 5.
        if (avail > maxChars - line.size())
            avail = maxChars - line.size();
        const void* nl = std::memchr(p, '\n', avail);
        const size_t take = nl ? size_t(static_cast<const char*>(nl) - p) + 1 : avail;
        line.append(p, take);
        m_pos += take;
        if (nl)
            break;
    }
    return true;
}

bool QorPdfReader::Read(void* out, size_t length)
{
    // Seek refuses positions past m_size, so this subtraction does not wrap.
    if (!IsOpen() || length > m_size - m_pos)
        return false;
    char* dst = static_cast<char*>(out);
    if (length >= sizeof m_buf) {
        // Large pieces go straight from the file into the caller's buffer.
        LARGE_INTEGER at;
        at.QuadPart = LONGLONG(m_pos);
        if (!SetFilePointerEx(m_file, at, nullptr, FILE_BEGIN))
            return false;
        m_bufLen = 0;
        while (length > 0) {
            // ReadFile counts in a DWORD, hence the pieces. After a failure m_pos stands behind
            // the pieces that did arrive.
            DWORD piece = length > 0x10000000 ? 0x10000000 : DWORD(length), done = 0;
            if (!ReadFile(m_file, dst, piece, &done, nullptr) || done == 0)
                return false;
            dst += done;
            m_pos += done;
            length -= done;
        }
        return true;
    }
    while (length > 0) {
        if (!Fill())
            return false;
        size_t avail = size_t(m_bufStart + m_bufLen - m_pos);
        if (avail > length)
            avail = length;
        std::memcpy(dst, m_buf + (m_pos - m_bufStart), avail);
        dst += avail;
        m_pos += avail;
        length -= avail;
    }
    return true;
}
