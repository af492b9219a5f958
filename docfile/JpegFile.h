// A JPEG file document: one page, rotated in place.
#pragma once

#include "docfile/BaseFile.h"

class CJpegFile : public CBaseFile {
    DECLARE_DYNAMIC(CJpegFile)
public:
    CJpegFile();
    ~CJpegFile() override;
    int SaveFileForPreview(const CString& strPath, int nAngle, int nPage, BOOL bCommit) override;
};
