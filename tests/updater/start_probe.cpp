// The updater built for the start tests: the same application object, with the
// family library's seams set from the environment before it starts.
//   QOR_PROBE_OS      OS version text        QOR_PROBE_FAMILY  family folder
//   QOR_PROBE_LOG     log folder             QOR_PROBE_BOXES   file for the boxes shown
//   QOR_PROBE_ANSWER  answer to every box    QOR_PROBE_HOLD    1: only hold the mutex (a stray)
#include <windows.h>
#include <stdio.h>
#include "common/VtUSeams.h"
#include "updater/VeltranoUpdaterApp.h"

CVeltranoUpdaterApp theApp;

namespace {
std::wstring Env(const wchar_t* name)
{
    wchar_t value[MAX_PATH] = {};
    return GetEnvironmentVariableW(name, value, MAX_PATH) ? value : L"";
}
}  // namespace

int WINAPI wWinMain(HINSTANCE hInstance, HINSTANCE hPrev, LPWSTR lpCmdLine, int nCmdShow)
{
    SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX | SEM_NOOPENFILEERRORBOX);
    if (Env(L"QOR_PROBE_HOLD") == L"1") {
        CreateMutexW(nullptr, TRUE, VTU_MUTEX_NAME);
        Sleep(INFINITE);
    }
    if (!Env(L"QOR_PROBE_OS").empty())
        VtUSeamSetOSVersion(Env(L"QOR_PROBE_OS").c_str());
    VtUSeamSetFamilyFolder(Env(L"QOR_PROBE_FAMILY").c_str());
    VtUSeamSetLogFolder(Env(L"QOR_PROBE_LOG").c_str());
    VtUSeamMsgBoxTestMode(TRUE);
    int answer = _wtoi(Env(L"QOR_PROBE_ANSWER").c_str());
    for (int i = 0; answer && i < 8; ++i)
        VtUSeamMsgBoxPushAnswer(answer);
    int r = AfxWinMain(hInstance, hPrev, lpCmdLine, nCmdShow);
    std::wstring boxes = Env(L"QOR_PROBE_BOXES");
    if (!boxes.empty()) {
        FILE* f = _wfopen(boxes.c_str(), L"w");
        if (f) {
            for (int i = 0; i < VtUSeamMsgBoxGetCount(); ++i) {
                VTU_MSGBOX_RECORD rec = {};
                VtUSeamMsgBoxGetRecord(i, &rec);
                fprintf(f, "%u %lu %u\n", rec.nTextId, static_cast<unsigned long>(rec.dwContextHelpId), rec.uType);
            }
            fclose(f);
        }
    }
    return r;
}
