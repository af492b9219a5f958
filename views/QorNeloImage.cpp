/*
 * Sets up, clears and copies the item record and cuts text to its 260-character fields. A record
 * frees its own bitmap when it is destroyed or overwritten by a copy, and the copy starts without
 * one, so two records do not end up deleting the same bitmap.
 */
#include "views/QorNeloImage.h"
#include "framework/Gdi.h"
#include "views/ThumbCache.h"
#include <cwchar>

void QorCopyField(wchar_t (&field)[260], const wchar_t* pszSource)
{
    // Null clears the field.
    if (!pszSource) pszSource = L"";
    // wcsncpy leaves out the terminator when the source has 259 characters or more, so the last
    // slot is set by hand: 300 characters keep their first 259.
    wcsncpy(field, pszSource, 259);
    field[259] = 0;
}

CQorNeloImage::CQorNeloImage()
    : m_pBitmap(nullptr), m_bThumbStopped(0), m_nType(0), m_nPages(0), m_nSize(0), m_tmCreated(0), m_tmModified(0),
      m_bExists(0), m_bDefaultThumb(0), m_nRotation(0), m_dZoom(1.0), m_nDrawWidth(0), m_nDrawHeight(0),
      m_nFitWidth(0), m_nFitHeight(0), m_bPageDeleted(0), m_nPageSize(0), m_bZoomed(0)
{
    m_szName[0] = m_szSizeText[0] = m_szDateText[0] = m_szPath[0] = m_szThumbPath[0] = 0;
    m_szCaption[0] = m_szShownPicture[0] = m_szPagePicture[0] = 0;
}

CQorNeloImage::~CQorNeloImage()
{
    FreeBitmap();
}

void CQorNeloImage::FreeBitmap()
{
    QorThumbCacheForget(this);
    delete m_pBitmap;
    m_pBitmap = nullptr;
    m_bThumbStopped = 0;
}

void CQorNeloImage::CopyFrom(const CQorNeloImage& o)
{
    // Without this test a self-copy would free the record's own thumbnail.
    if (&o == this) return;
    FreeBitmap();
    m_nType = o.m_nType;
    QorCopyField(m_szName, o.m_szName);
    m_nPages = o.m_nPages;
    m_nSize = o.m_nSize;
    QorCopyField(m_szSizeText, o.m_szSizeText);
    m_tmCreated = o.m_tmCreated;
    m_tmModified = o.m_tmModified;
    QorCopyField(m_szDateText, o.m_szDateText);
    QorCopyField(m_szPath, o.m_szPath);
    QorCopyField(m_szThumbPath, o.m_szThumbPath);
    QorCopyField(m_szCaption, o.m_szCaption);
    m_bExists = o.m_bExists;
    m_bDefaultThumb = o.m_bDefaultThumb;
    m_nRotation = o.m_nRotation;
    m_dZoom = o.m_dZoom;
    QorCopyField(m_szShownPicture, o.m_szShownPicture);
    m_nDrawWidth = o.m_nDrawWidth;
    m_nDrawHeight = o.m_nDrawHeight;
    m_nFitWidth = o.m_nFitWidth;
    m_nFitHeight = o.m_nFitHeight;
    m_bPageDeleted = o.m_bPageDeleted;
    m_nPageSize = o.m_nPageSize;
    m_bZoomed = o.m_bZoomed;
    QorCopyField(m_szPagePicture, o.m_szPagePicture);
}
