// Big-endian reading and writing of wire fields, independent of the
// alignment of the buffer.
#pragma once

#include <windows.h>

// Converts 16-bit and 32-bit values to and from big-endian bytes by shifting one byte at a time;
// the caller must supply 2 or 4 accessible bytes.
inline void NetPutBE16(void* p, WORD v)
{
    BYTE* b = static_cast<BYTE*>(p);
    b[0] = static_cast<BYTE>(v >> 8);
    b[1] = static_cast<BYTE>(v);
}

inline void NetPutBE32(void* p, DWORD v)
{
    BYTE* b = static_cast<BYTE*>(p);
    b[0] = static_cast<BYTE>(v >> 24);
    b[1] = static_cast<BYTE>(v >> 16);
    b[2] = static_cast<BYTE>(v >> 8);
    b[3] = static_cast<BYTE>(v);
}

inline WORD NetGetBE16(const void* p)
{
    const BYTE* b = static_cast<const BYTE*>(p);
    return static_cast<WORD>((b[0] << 8) | b[1]);
}

inline DWORD NetGetBE32(const void* p)
{
    const BYTE* b = static_cast<const BYTE*>(p);
    // Widened to DWORD before the shift, because a byte of 0x80 or more shifted left by 24 would
    // not fit a signed int.
    return (static_cast<DWORD>(b[0]) << 24) | (static_cast<DWORD>(b[1]) << 16) |
           (static_cast<DWORD>(b[2]) << 8) | b[3];
}
