// Shared helpers inside the updater family's common library.
#pragma once
#include <windows.h>
#include <string>

namespace vtu {
HMODULE ThisModule();
// Base name of the running program, without folder and extension.
std::wstring ProgramBaseName();
// The family folder without a trailing backslash (the seam's folder when set).
std::wstring FamilyFolder();
// UI language in force (the seam's when set).
LANGID UILanguage();
std::string ToUtf8(const std::wstring& s);
// Copies at most cchOut - 1 characters and always terminates; FALSE when cut.
BOOL CopyText(LPWSTR pszOut, size_t cchOut, const std::wstring& s);
// Module whose strings serve this program's boxes and texts (never null).
HMODULE ProgramStringModule();
void ShutdownLog();
}
