// The server document and item of a drag-out of documents.
#pragma once
#include "framework/COleServerItem.h"

class CQorNeloDocCommands;

// Owner of the drag item only; it holds no data of its own.
class CQorNeloServerDoc : public COleServerDoc {
public:
    explicit CQorNeloServerDoc(CQorNeloDocCommands* pOwner = nullptr) : m_pOwner(pOwner) {}
    BOOL OnNewDocument() override;
    // The CF_HDROP block of the documents selected now; null when none.
    HGLOBAL CreateHDROPData();
protected:
    COleServerItem* OnGetEmbeddedItem() override;
private:
    CQorNeloDocCommands* m_pOwner;
};

class CQorNeloSrvrItem : public COleServerItem {
public:
    explicit CQorNeloSrvrItem(CQorNeloServerDoc* pDoc);
    BOOL OnDraw(CDC* pDC, SIZE& rSize) override;
    BOOL OnGetExtent(DVASPECT nDrawAspect, SIZE& rSize) override;
    BOOL OnRenderGlobalData(LPFORMATETC lpFormatEtc, HGLOBAL* phGlobal) override;
    COleDataSource* OnGetClipboardData(BOOL bIncludeLink, LPPOINT lpOffset, LPSIZE lpSize) override;
    // The drag with copy as the only effect; the effect of the drop.
    DROPEFFECT DoDragDrop();
private:
    CQorNeloServerDoc* m_pDoc;
};
