// The item record of the file views (one per document) and of the preview
// (one per page). A plain record: made with new, freed with delete.
#pragma once
#include <windows.h>
#include <ctime>

class CBitmap;

struct CQorNeloImage {
    CQorNeloImage();
    ~CQorNeloImage();
    CQorNeloImage(const CQorNeloImage&) = delete;
    CQorNeloImage& operator=(const CQorNeloImage&) = delete;
    // Copies every field but the cached bitmap, which the copy does not get.
    void CopyFrom(const CQorNeloImage& other);
    // Deletes and clears the cached thumbnail.
    void FreeBitmap();

    CBitmap* m_pBitmap;            // thumbnail cached by the thumbnail view, owned
    int m_bThumbStopped;           // its decode used up its time: not tried again until FreeBitmap
    int m_nType;                   // 0 PDF file, 1 JPEG file, 2 JPEG folder
    wchar_t m_szName[260];
    int m_nPages;
    int m_nSize;
    wchar_t m_szSizeText[260];
    __time64_t m_tmCreated;        // seconds since 1970-01-01 UTC
    __time64_t m_tmModified;
    wchar_t m_szDateText[260];
    wchar_t m_szPath[260];
    wchar_t m_szThumbPath[260];
    wchar_t m_szCaption[260];
    int m_bExists;
    int m_bDefaultThumb;
    // Page fields of the preview.
    int m_nRotation;
    double m_dZoom;
    wchar_t m_szShownPicture[260];
    int m_nDrawWidth;
    int m_nDrawHeight;
    int m_nFitWidth;
    int m_nFitHeight;
    int m_bPageDeleted;
    int m_nPageSize;
    int m_bZoomed;
    wchar_t m_szPagePicture[260];
};

// Copies pszSource into a 260-character field, cut to fit, always terminated.
void QorCopyField(wchar_t (&field)[260], const wchar_t* pszSource);
