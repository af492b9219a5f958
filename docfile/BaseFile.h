// Base class of the three kinds of document (PDF file, JPEG file, JPEG
// folder) and the operations that don't depend on the kind.
#pragma once

#include <windows.h>

#include "framework/CObject.h"
#include "framework/CString.h"
#include "docfile/QorNeloFile.h"

class CBaseFile : public CObject {
    DECLARE_DYNAMIC(CBaseFile)
public:
    CBaseFile();
    ~CBaseFile() override;

    // 1 or 0; only CPdfFile does work here.
    virtual int CreatePDFFile(int nModel, const CString& strPageFile, QORNeloFile_File_Properties_struct* pProps,
                              const CString& strBasePath, BOOL bClose);
    // QORFILE_EDIT_* results; the base refuses (3).
    virtual int DeleteFileForPreview(const CString& strPath, int nPage, BOOL bCommit);
    virtual int SaveFileForPreview(const CString& strPath, int nAngle, int nPage, BOOL bCommit);
    // 1 or 0; the base finds nothing.
    virtual int GetFileForPreview(const CString& strPath, int nPage, CString* pOutPath, int* pOutSize);

    // Lossless rotation of a JPEG file in place; 1 rotated (also angle 0), 0 failed.
    static int RotateFile(int nAngle, CBaseFile* pFile, const CString& strPath);
    static void GetFiles(CQorNeloFilePropertiesArray* pList, const CString& strName, int bLike);
    static int DeleteNeloFile(const CString& strPath, int bMark, int bPermanent, int bPurgeFirst);
    static int UndoDeleteFile(const CString& strPath);
    static int SetAutoDelete(const CString& strPath, int nValue);
    static int RenameFiles(const CString& strOldPath, int nType, const CString& strNewName);

    // Angle brought into 0..359.
    static int NormalizeAngle(int nAngle) { return ((nAngle % 360) + 360) % 360; }
    // A new file or folder name the library accepts.
    static bool IsValidNewName(const CString& strName);
};
