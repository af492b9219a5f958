// Delete (answered Yes), undo and export of N documents of a few hundred KB
// with thumbnails, beside a plain shell copy of the same files, in one run.
// Prints wall time, CPU time and time per document of each step.
//   commands_bench [N]   (default 1000)
#include <windows.h>
#include <cstdio>
#include <cwchar>
#include <vector>
#include "CommandsHost.h"
#include "views/ViewsConfig.h"
#include "../docfile/DocFixtures.h"

using namespace cmdtest;

namespace {

double Now()
{
    LARGE_INTEGER f, c;
    QueryPerformanceFrequency(&f);
    QueryPerformanceCounter(&c);
    return (double)c.QuadPart / (double)f.QuadPart;
}

double Cpu()
{
    FILETIME a, b, k, u;
    GetProcessTimes(GetCurrentProcess(), &a, &b, &k, &u);
    auto v = [](const FILETIME& t) { return ((ULONGLONG)t.dwHighDateTime << 32 | t.dwLowDateTime) / 1e7; };
    return v(k) + v(u);
}

struct Step {
    const char* name;
    double wall, cpu;
};

void Print(const Step& s, int n, double plain)
{
    printf("%-28s %8.2f s  cpu %7.2f s  %7.2f ms/doc  %.2fx plain copy\n", s.name, s.wall, s.cpu, s.wall * 1000 / n,
           plain > 0 ? s.wall / plain : 0.0);
}

}  // namespace

int wmain(int argc, wchar_t** argv)
{
    int n = argc > 1 ? _wtoi(argv[1]) : 1000;
    if (n <= 0) n = 1000;
    OleInitialize(nullptr);
    g_Cfg = _NELOFW_CFG();
    CmnSeamSetDiskFreeSpace(1e9);
    viewstest::CDocFolder docs;
    CCommandsHost host;
    // Documents of a few hundred KB: JPEG files with their thumbnails.
    std::vector<QORNeloFile_File_Properties_struct> made;
    for (int i = 0; i < n; ++i) {
        wchar_t name[40];
        swprintf(name, 40, L"bench%05d", i);
        made.push_back(docs.Make(1, name, 1, 1600, 2200));
    }
    long long bytes = 0;
    std::vector<CString> paths;
    for (const auto& p : made) {
        bytes += p.nFileSize;
        paths.push_back(p.strFilePath);
    }
    printf("%d documents, %.1f MB, %.0f KB each\n", n, bytes / 1048576.0, bytes / 1024.0 / n);

    // The plain copy first, then the export, each into an empty folder of the same disk.
    std::wstring plainDir = doctest::ScratchDir(L"bench_plain"), exportDir = doctest::ScratchDir(L"bench_export");
    std::vector<wchar_t> from;
    for (const CString& p : paths) {
        from.insert(from.end(), (LPCWSTR)p, (LPCWSTR)p + p.GetLength());
        from.push_back(0);
    }
    from.push_back(0);
    std::wstring to = plainDir + L'\0';
    SHFILEOPSTRUCTW op = {};
    op.wFunc = FO_COPY;
    op.pFrom = from.data();
    op.pTo = to.c_str();
    op.fFlags = FOF_NOCONFIRMATION | FOF_SILENT | FOF_NOERRORUI;
    double t0 = Now(), c0 = Cpu();
    SHFileOperationW(&op);
    Step plain = { "plain SHFileOperationW copy", Now() - t0, Cpu() - c0 };

    t0 = Now(); c0 = Cpu();
    int r = CQorNeloDocCommands::ExportFiles((int)paths.size(), exportDir.c_str(), paths);
    Step exp = { "export (ExportFiles)", Now() - t0, Cpu() - c0 };

    host.Fill(made);
    host.m_pListCtrl->SetItemState(-1, LVIS_SELECTED, LVIS_SELECTED);
    CmnSeamMsgBoxPushAnswer(IDYES);
    t0 = Now(); c0 = Cpu();
    host.OnDeleteFile();
    Step del = { "delete (Yes)", Now() - t0, Cpu() - c0 };
    int nAfterDelete = host.m_pListCtrl->GetItemCount();

    t0 = Now(); c0 = Cpu();
    host.OnEditUndo();
    Step undo = { "undo of the delete", Now() - t0, Cpu() - c0 };
    int nAfterUndo = host.m_pListCtrl->GetItemCount();

    Print(plain, n, plain.wall);
    Print(exp, n, plain.wall);
    Print(del, n, plain.wall);
    Print(undo, n, plain.wall);
    printf("export result %d, files exported %d; items after delete %d, after undo %d; boxes %d\n", r,
           doctest::CountFiles(exportDir), nAfterDelete, nAfterUndo, (int)host.m_boxes.size());
    doctest::RemoveTree(plainDir);
    doctest::RemoveTree(exportDir);
    return 0;
}
