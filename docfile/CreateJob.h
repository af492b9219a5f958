// The document creation job: the state of the running scan between the
// calls of CreateNeloFile.
#pragma once

#include <vector>

#include "framework/CString.h"
#include "docfile/QorNeloFile.h"

class CBaseFile;

// The fields of a received page the job uses.
struct RawPage {
    CString folder;
    CString fileName;
    int kind = 0;            // 0 page image of a PDF scan, 1 JPEG page
    bool together = false;   // JPEG pages of the scan go into one folder
    int pageNo = 0;          // from 0 within the scan
    long long size = 0;      // bytes as recorded
    CString timeStamp;
};

class CCreateJob {
public:
    ~CCreateJob();

    int AddPage(int nModel, const RawPage& page, QORNeloFile_File_Properties_struct* pProps, int nThumbWidth,
                int nThumbHeight, const CString& strBasePath, const CString& strThumbnailFolder);
    int Finish(int nModel, QORNeloFile_File_Properties_struct* pProps, int nMode);
    // Frees everything (library unload).
    void Release();

private:
    bool MakeThumbnail(const CString& pageFile, const CString& folder, int w, int h);
    int FinishPdf(int nModel, QORNeloFile_File_Properties_struct* pProps);
    int FinishJpegFolder(QORNeloFile_File_Properties_struct* pProps);
    void RollBack(int nModel, QORNeloFile_File_Properties_struct* pProps);
    // Removes the page files of this job; the scan's temporary folder goes
    // with them when it is the job's own.
    void RemoveJobPages(bool removeFolder);
    void Clear();

    bool m_bHasRecord = false;
    RawPage m_record;            // first page of a PDF or JPEG-folder scan
    int m_nRefusedPages = 0;     // PDF pages the writer refused in this scan
    CBaseFile* m_pPdf = nullptr; // the job's CPdfFile, kept for the next scan
    CString m_strThumbnail;
    std::vector<CString> m_pagePaths;
    std::vector<CString> m_thumbnails;
    std::vector<CString> m_jpegNames;
    std::vector<CString> m_pageNames;
};

// The job of the process (one scan at a time).
CCreateJob& TheCreateJob();
