// Where a path lies against the save folder and the thumbnail folder: the
// rules the document commands and the preview's save share.
#pragma once
#include <windows.h>
#include "framework/CString.h"

// TRUE when the document path lies directly in the folder (ignoring case).
BOOL QorIsDirectlyIn(const CString& strPath, const CString& strFolder);
// TRUE when the path lies in or below the folder (ignoring case).
BOOL QorIsInOrBelow(const CString& strPath, const CString& strFolder);
// Whether a thumbnail may go to the Recycle Bin: inside the thumbnail folder
// and not the shared default picture.
BOOL QorIsOwnThumbnail(const CString& strThumbPath, const CString& strThumbFolder);
