// Publisher check of a large signed installer beside a plain SHA-256 read of the
// same file: time and peak memory of each. Prints figures only.
//   bench_signature.exe <signed file> [rounds]
#include <windows.h>
#include <bcrypt.h>
#include <psapi.h>
#include <cstdio>
#include <vector>
#include "updater/InstallerSignature.h"

namespace {

// Measures what the publisher check costs beyond simply reading and hashing the file. wmain runs
// all hash rounds first and all check rounds after them, keeping the fastest round of each. The
// order matters for memory: the process peak only grows, so the check is charged just with what it
// adds above the hashing peak.
double Now()
{
    LARGE_INTEGER f, c;
    QueryPerformanceFrequency(&f);
    QueryPerformanceCounter(&c);
    return static_cast<double>(c.QuadPart) / static_cast<double>(f.QuadPart);
}

// Peak of the memory committed by the process, not of its working set, so file pages held in the
// system cache do not count.
SIZE_T PeakPrivate()
{
    PROCESS_MEMORY_COUNTERS pmc = {sizeof(pmc)};
    GetProcessMemoryInfo(GetCurrentProcess(), &pmc, sizeof(pmc));
    return pmc.PeakPagefileUsage;
}

bool Sha256File(const wchar_t* path)
{
    HANDLE h = CreateFileW(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
    if (h == INVALID_HANDLE_VALUE)
        return false;
    BCRYPT_ALG_HANDLE alg = nullptr;
    BCRYPT_HASH_HANDLE hash = nullptr;
    BCryptOpenAlgorithmProvider(&alg, BCRYPT_SHA256_ALGORITHM, nullptr, 0);
    BCryptCreateHash(alg, &hash, nullptr, 0, nullptr, 0, 0);
    std::vector<UCHAR> buf(1 << 20);
    DWORD n = 0;
    // At the end of the file ReadFile succeeds with n = 0, which ends the loop.
    while (ReadFile(h, buf.data(), static_cast<DWORD>(buf.size()), &n, nullptr) && n)
        BCryptHashData(hash, buf.data(), n, 0);
    UCHAR digest[32];
    BCryptFinishHash(hash, digest, sizeof(digest), 0);
    BCryptDestroyHash(hash);
    BCryptCloseAlgorithmProvider(alg, 0);
    CloseHandle(h);
    return true;
}

}  // namespace

int wmain(int argc, wchar_t** argv)
{
    if (argc < 2) {
        fwprintf(stderr, L"usage: bench_signature <signed file> [rounds]\n");
        return 2;
    }
    int rounds = argc > 2 ? _wtoi(argv[2]) : 3;
    WIN32_FILE_ATTRIBUTE_DATA fad = {};
    GetFileAttributesExW(argv[1], GetFileExInfoStandard, &fad);
    // The high half counts units of 2^32 bytes.
    double mb = (static_cast<double>(fad.nFileSizeHigh) * 4294967296.0 + fad.nFileSizeLow) / 1048576.0;
    SIZE_T base = PeakPrivate();
    double best = 1e9;
    for (int i = 0; i < rounds; ++i) {
        double t = Now();
        if (!Sha256File(argv[1]))
            return 1;
        t = Now() - t;
        // The fastest round is the one least disturbed by other load and by a cold file cache.
        if (t < best)
            best = t;
    }
    SIZE_T afterHash = PeakPrivate();
    double bestVerify = 1e9;
    int result = -1;
    for (int i = 0; i < rounds; ++i) {
        double t = Now();
        // A new object each round, so opening the file is timed along with the check.
        CHeldInstaller held;
        if (!held.Open(argv[1]))
            return 1;
        result = held.Verify(UpdaterInstallerPublisher());
        t = Now() - t;
        if (t < bestVerify)
            bestVerify = t;
    }
    SIZE_T afterVerify = PeakPrivate();
    wprintf(L"file                 %.1f MB\n", mb);
    wprintf(L"sha256 read          %.3f s (%.0f MB/s), peak private +%.1f MB\n", best, mb / best,
            (afterHash - base) / 1048576.0);
    wprintf(L"publisher check      %.3f s (%.0f MB/s), peak private +%.1f MB, result %d\n", bestVerify, mb / bestVerify,
            (afterVerify > afterHash ? afterVerify - afterHash : 0) / 1048576.0, result);
    // 2.00 means the check takes twice as long as the plain hash.
    wprintf(L"ratio check / read   %.2f\n", bestVerify / best);
    return 0;
}
