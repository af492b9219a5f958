#pragma once
// Bounded, buffered reading of a file through the wide file functions: every
// position and length is checked against the file's size before it is used.
#include <cstdint>
#include <string>
#include <windows.h>

class QorPdfReader {
public:
    QorPdfReader() = default;
    ~QorPdfReader() { Close(); }
    QorPdfReader(const QorPdfReader&) = delete;
    QorPdfReader& operator=(const QorPdfReader&) = delete;

    bool Open(const wchar_t* path);
    void Close();
    bool IsOpen() const { return m_file != INVALID_HANDLE_VALUE; }
    HANDLE Handle() const { return m_file; }

    uint64_t Size() const { return m_size; }
    uint64_t Tell() const { return m_pos; }
    bool Seek(uint64_t pos);
    // Reads one line of at most maxChars characters (the line feed included,
    // when it fits). An empty result means the end of the file.
    bool ReadLine(std::string& line, size_t maxChars);
    bool Read(void* out, size_t length);

private:
    bool Fill();

    HANDLE m_file = INVALID_HANDLE_VALUE;
    uint64_t m_size = 0;
    uint64_t m_pos = 0;        // logical position
    uint64_t m_bufStart = 0;   // file position of m_buf[0]
    size_t m_bufLen = 0;
    char m_buf[16384];
};
