// The server document and item of an OLE drag: only what a drag-out uses.
#pragma once
#include "framework/COleDataSource.h"

class CDC;
class COleServerItem;

class COleServerDoc {
public:
    COleServerDoc() = default;
    virtual ~COleServerDoc() = default;
    virtual BOOL OnNewDocument() { return TRUE; }
protected:
    virtual COleServerItem* OnGetEmbeddedItem() { return nullptr; }
};

class COleServerItem {
public:
    COleServerItem(COleServerDoc* pDoc, BOOL bAutoDelete) : m_pDocument(pDoc), m_bAutoDelete(bAutoDelete) {}
    virtual ~COleServerItem() = default;
    COleServerItem(const COleServerItem&) = delete;
    COleServerItem& operator=(const COleServerItem&) = delete;

    virtual BOOL OnDraw(CDC* pDC, SIZE& rSize) = 0;
    virtual BOOL OnGetExtent(DVASPECT nDrawAspect, SIZE& rSize);
    virtual BOOL OnRenderGlobalData(LPFORMATETC lpFormatEtc, HGLOBAL* phGlobal);
    // A new data source offering the item's formats; the caller releases it.
    virtual COleDataSource* OnGetClipboardData(BOOL bIncludeLink, LPPOINT lpOffset, LPSIZE lpSize);

    // The item's own formats.
    COleDataSource* GetDataSource() { return &m_dataSource; }
    // Offers the item's formats on another source, rendered through the item.
    void AddOtherClipboardData(COleDataSource* pDataSource);
    COleServerDoc* GetDocument() const { return m_pDocument; }

private:
    COleServerDoc* m_pDocument;
    BOOL m_bAutoDelete;
    COleDataSource m_dataSource;
};

// A data source that renders through a server item.
class CItemDataSource : public COleDataSource {
public:
    explicit CItemDataSource(COleServerItem* pItem) : m_pItem(pItem) {}
    BOOL OnRenderGlobalData(LPFORMATETC lpFormatEtc, HGLOBAL* phGlobal) override
    {
        return m_pItem ? m_pItem->OnRenderGlobalData(lpFormatEtc, phGlobal) : FALSE;
    }
private:
    COleServerItem* m_pItem;
};
