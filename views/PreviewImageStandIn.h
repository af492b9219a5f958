// The item record of the file views, as far as the preview uses it. Stands in
// until the list view's record is in the tree.
#pragma once
#include <windows.h>
#include <ctime>

class CBitmap;

class CQorNeloImage {
public:
    CBitmap* m_pBitmap = nullptr;
    int m_nType = 0;
    wchar_t m_szName[260] = {};
    int m_nPages = 0;
    int m_nSize = 0;
    wchar_t m_szSizeText[260] = {};
    __time64_t m_tmCreated = 0;
    __time64_t m_tmModified = 0;
    wchar_t m_szDateText[260] = {};
    wchar_t m_szPath[260] = {};
    wchar_t m_szThumbPath[260] = {};
    wchar_t m_szCaption[260] = {};
    int m_bExists = 0;
    int m_bDefaultThumb = 0;
    int m_nRotation = 0;
    double m_dZoom = 1.0;
    wchar_t m_szShownPicture[260] = {};
    int m_nDrawWidth = 0;
    int m_nDrawHeight = 0;
    int m_nFitWidth = 0;
    int m_nFitHeight = 0;
    int m_bPageDeleted = 0;
    int m_nPageSize = 0;
    int m_bZoomed = 0;
    wchar_t m_szPagePicture[260] = {};
};
