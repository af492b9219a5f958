// Files the benchmarks make: raw bytes written out, and JPEG pages carrying
// the maker's text (an APP1 segment after the JFIF one) as the scanner's do.
#pragma once
#include <windows.h>
#include <string>
#include <vector>

namespace bench {

using Bytes = std::vector<unsigned char>;

inline bool WriteBytes(const std::wstring& path, const Bytes& data)
{
    HANDLE h = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    if (h == INVALID_HANDLE_VALUE) return false;
    DWORD put = 0;
    BOOL ok = WriteFile(h, data.data(), static_cast<DWORD>(data.size()), &put, nullptr);
    CloseHandle(h);
    return ok && put == data.size();
}

inline void AddMakerText(Bytes& jpeg)
{
    static const char kText[] = "Qor Veltrano Ro740";
    Bytes seg = {0xFF, 0xE1, 0, static_cast<unsigned char>(2 + sizeof(kText) - 1)};
    seg.insert(seg.end(), kText, kText + sizeof(kText) - 1);
    jpeg.insert(jpeg.begin() + 4 + ((jpeg[4] << 8) | jpeg[5]), seg.begin(), seg.end());
}

}  // namespace bench
