// Creation of the database's folder.
#pragma once

namespace qordb {

// Makes sure the folder exists (creating its missing parents); true when it does.
bool EnsureDbFolder(const wchar_t* pszFolder);

}  // namespace qordb
