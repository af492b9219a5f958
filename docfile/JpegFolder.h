// A JPEG folder document: a folder with one JPEG file per page.
#pragma once

#include "docfile/BaseFile.h"

class CJpegFolder : public CBaseFile {
    DECLARE_DYNAMIC(CJpegFolder)
public:
    CJpegFolder();
    ~CJpegFolder() override;
    int DeleteFileForPreview(const CString& strPath, int nPage, BOOL bCommit) override;
    int SaveFileForPreview(const CString& strPath, int nAngle, int nPage, BOOL bCommit) override;
    int GetFileForPreview(const CString& strPath, int nPage, CString* pOutPath, int* pOutSize) override;
};
