// A PDF document: written page by page while a scan runs, edited through
// the library's PDF editor.
#pragma once

#include "docfile/BaseFile.h"

struct QORPDFDocument;
struct QORPDFEditDocument;

class CPdfFile : public CBaseFile {
    DECLARE_DYNAMIC(CPdfFile)
public:
    CPdfFile();
    ~CPdfFile() override;

    int CreatePDFFile(int nModel, const CString& strPageFile, QORNeloFile_File_Properties_struct* pProps,
                      const CString& strBasePath, BOOL bClose) override;
    int DeleteFileForPreview(const CString& strPath, int nPage, BOOL bCommit) override;
    int SaveFileForPreview(const CString& strPath, int nAngle, int nPage, BOOL bCommit) override;
    int GetFileForPreview(const CString& strPath, int nPage, CString* pOutPath, int* pOutSize) override;

    // Rewrites the document row of strName from the file at strPath; 1 or 0.
    int SaveFileInfoToDb(const CString& strName, const CString& strPath);
    // Writes one page picture as a JPEG; nKind 0 JPEG data, 1 bilevel TIFF data.
    int SaveImageToJpeg(const unsigned char* pData, size_t nSize, const CString& strOutPath, int nRotation, int nKind);

    bool HasWriterDocument() const { return m_pWriterDoc != nullptr; }
    const CString& WriterPath() const { return m_strWriterPath; }
    // Closes and removes a half-written PDF (the job is abandoned).
    void AbandonWriterDocument();

private:
    int SaveEdits(const CString& strPath);

    QORPDFDocument* m_pWriterDoc;
    QORPDFEditDocument* m_pEditDoc;
    CString m_strWriterPath;   // the PDF the writer document writes
    int m_nWriterPages;        // pages added to it
};
