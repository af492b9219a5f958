// File rules of the support-information collector: the folder choice, the
// output names, the module list's lines, the walks, copies and deletions.
#pragma once
#include <windows.h>
#include <string>
#include <vector>
#include <functional>

namespace collect {

// Longest folder path the collector accepts.
const size_t kMaxFolderChars = 150;

// TRUE when the folder browser may offer the path: a file-system path of at
// most 150 characters on a fixed local drive, not below "NetHood".
BOOL IsCollectFolderAllowed(const std::wstring& path);

// Folder path joined with a name (one backslash between them).
std::wstring JoinPath(const std::wstring& folder, const std::wstring& name);

// The first name of base + ext that is free in the folder: the plain one,
// else base + "_1" ... "_100" + ext; empty when all are taken.
std::wstring FreeFileName(const std::wstring& folder, const std::wstring& base, const std::wstring& ext);
// The same for a file name, split before its last dot.
std::wstring FreeFileName(const std::wstring& folder, const std::wstring& fileName);

// "Veltrano_" and the local date and time as fourteen digits.
std::wstring OutputFolderName(const SYSTEMTIME& stLocal);

// One line of the module list, without its line end; the file's name and
// folder in the system code page with "?" for characters it lacks and for
// control characters. FALSE when the file's status can't be read (the line
// is still made).
BOOL ModuleInfoLine(const std::wstring& fullPath, std::string& line);

// Appends one line and a line end to an 8-bit text file; writers of the same
// file name are kept apart by a named mutex, across processes.
BOOL AppendLineToFile(const std::wstring& path, const std::string& line);

// Calls the visitor for every file below the folder (subfolders entered where
// they are met) with its full path; the visitor returns FALSE to stop the
// walk. A folder in skip (and its contents) is passed over. FALSE when the
// visitor stopped the walk.
BOOL WalkFiles(const std::wstring& folder, const std::function<BOOL(const std::wstring&)>& visitor,
               const std::wstring& skip = std::wstring());

// Copies a file that another program may hold open for writing (a live log).
BOOL CopyFileShared(const std::wstring& from, const std::wstring& to);

// Deletes the folder with everything in it, depth first; stops at the first
// failure. A missing folder counts as deleted.
BOOL DeleteFolderTree(const std::wstring& folder);

// Files the collector never copies: the file database and the scanner
// library's settings (which may hold the reservation key).
BOOL IsPrivateFile(const std::wstring& fullPath);

}  // namespace collect
