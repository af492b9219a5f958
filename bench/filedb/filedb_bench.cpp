// Figures of the file database as the document store uses it: documents
// inserted one export call each (durable commits), the full listing, and a
// name search. Prints times per operation and the file size.
//   filedb_bench.exe [documents]       (default 10000)
#include <windows.h>
#include <stdio.h>

#include <algorithm>
#include <string>
#include <vector>

#include "filedb/QorNeloDb.h"

namespace {

// Returns milliseconds since an arbitrary start, so only the difference between two calls means
// anything.
double Now()
{
    // The counter's frequency is fixed while the system runs, so one query on the first call
    // serves the later ones.
    static LARGE_INTEGER freq = [] {
        LARGE_INTEGER f;
        QueryPerformanceFrequency(&f);
        return f;
    }();
    LARGE_INTEGER c;
    QueryPerformanceCounter(&c);
    return (double)c.QuadPart * 1000.0 / (double)freq.QuadPart;
}

// Takes the samples by value, so sorting leaves the caller's vector in insertion order; p is a
// fraction from 0 to 1.
double Percentile(std::vector<double> v, double p)
{
    std::sort(v.begin(), v.end());
    // Emptiness is tested first because size() - 1 would wrap around. With 10000 samples, 0.5
    // picks index 5000, while 1.0 gives 10000 and is clamped to 9999, the maximum.
    return v.empty() ? 0.0 : v[std::min(v.size() - 1, (size_t)(p * (double)v.size()))];
}

}  // namespace

int wmain(int argc, wchar_t** argv)
{
    const int nDocs = argc > 1 ? _wtoi(argv[1]) : 10000;
    // A scratch folder of its own unless one is given.
    wchar_t existing[8];
    // Only presence matters: a value too long for the buffer returns the length needed, which is
    // not 0 either.
    if (GetEnvironmentVariableW(QORDB_APPDATA_ENV, existing, 8) == 0) {
        wchar_t temp[MAX_PATH + 1];
        GetTempPathW(MAX_PATH + 1, temp);
        std::wstring dir = std::wstring(temp) + L"filedb-bench-" + std::to_wstring(GetCurrentProcessId());
        CreateDirectoryW(dir.c_str(), nullptr);
        // Must come before the first database call; the process id in the name keeps concurrent
        // runs apart.
        SetEnvironmentVariableW(QORDB_APPDATA_ENV, dir.c_str());
    }
    CreateTable(7);
    DeleteAllFileData();

    std::vector<double> inserts;
    inserts.reserve((size_t)nDocs);
    const double tStart = Now();
    for (int i = 0; i < nDocs; ++i) {
        CQorNeloFileInfo info;
        wchar_t name[64];
        // Days stop at 28 so that every month has them, and the running number keeps names unique:
        // i = 13 gives 20260214_000013.pdf.
        swprintf(name, 64, L"%04d%02d%02d_%06d.pdf", 2026, 1 + i % 12, 1 + i % 28, i);
        info.FILE_NAME = name;
        CString path = L"C:\\Users\\user\\Documents\\Veltrano\\";
        path += name;
        info.FILE_PATH = path;
        CString thumb = L"C:\\Users\\user\\AppData\\Roaming\\Qor\\Thumbnail\\";
        thumb += name;
        thumb += L".jpg";
        info.THUBNAIL_NAME = thumb;
        info.FILE_SIZE = 250000 + i;
        info.FILE_CREATED_DATE = 1700000000 + i;
        info.FILE_MODIFICATION_DATE = 1700000000 + i;
        info.PAGE_NO = 1 + i % 20;
        info.FILE_SIZE_STRING = L"245 KB";
        // Starts once the record is filled, so the sample covers the insert alone.
        const double t0 = Now();
        if (!InsertFileData(&info)) {
            fprintf(stderr, "insert %d failed\n", i);
            return 1;
        }
        inserts.push_back(Now() - t0);
    }
    const double tInserts = Now() - tStart;

    double tList = 0, tSearch = 0;
    INT_PTR nListed = 0, nFound = 0;
    for (int round = 0; round < 5; ++round) {
        double t0 = Now();
        CQorNeloFileInfoArray* pList = SelectAllFileData(1);
        const double t = Now() - t0;
        // The first round seeds the minimum, since the initial 0 would beat every real time.
        tList = round == 0 ? t : std::min(tList, t);
        // -1 tells a null result from an empty list.
        nListed = pList ? pList->GetSize() : -1;
        delete pList;
        t0 = Now();
        // The text _0042 stands in the names of documents 4200 to 4299, so a run's size affects
        // the rows found.
        pList = SelectFileDataByFileName("_0042", 1, 1);
        const double s = Now() - t0;
        tSearch = round == 0 ? s : std::min(tSearch, s);
        nFound = pList ? pList->GetSize() : -1;
        delete pList;
    }

    const CString dbPath = GetDbPath();
    WIN32_FILE_ATTRIBUTE_DATA fad;
    unsigned long long cbFile = 0;
    if (GetFileAttributesExW(dbPath.GetString(), GetFileExInfoStandard, &fad))
        cbFile = ((unsigned long long)fad.nFileSizeHigh << 32) | fad.nFileSizeLow;

    printf("documents inserted     %d (one InsertFileData call each, synchronous FULL)\n", nDocs);
    printf("insert total           %.1f ms\n", tInserts);
    // The mean comes from the whole loop, record building included; the other figures come from
    // the single samples.
    printf("insert per call        mean %.3f ms, median %.3f ms, p99 %.3f ms, max %.3f ms\n",
           tInserts / (nDocs ? nDocs : 1), Percentile(inserts, 0.5), Percentile(inserts, 0.99),
           Percentile(inserts, 1.0));
    printf("SelectAllFileData(1)   %.1f ms for %lld rows (best of 5)\n", tList, (long long)nListed);
    printf("name search (LIKE)     %.1f ms, %lld rows found (best of 5)\n", tSearch, (long long)nFound);
    printf("database file          %llu bytes (%.1f bytes per document)\n", cbFile,
           nDocs ? (double)cbFile / nDocs : 0.0);
    return 0;
}
