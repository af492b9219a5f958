// Shared helpers inside the common library.
#pragma once
#include <windows.h>
#include <string>

namespace cmn {
// Wide <-> code page helpers; unmappable characters become '?'.
std::string WideToCodePage(const wchar_t* psz, UINT nCodePage);
std::wstring CodePageToWide(const char* psz, UINT nCodePage);
// "<base name of the program>" without folder and extension.
std::wstring ProgramBaseName();
// Folder of the running program, with a trailing backslash.
std::wstring ProgramFolder();
// User folder (CSIDL_...) + "\Qor\Veltrano Connect Application\", created when missing; empty on failure.
std::wstring ProductDataFolder(int nCsidl);
// Creates a folder and its parents; TRUE when it exists afterwards.
BOOL CreateFolderTree(const std::wstring& folder);
void CloseLogFile();
}
