/*
 * Copies a server item's formats to other data sources, whose rendering can lead back to the item.
 */
#include "framework/COleServerItem.h"
#include <new>

BOOL COleServerItem::OnGetExtent(DVASPECT, SIZE&) { return FALSE; }

BOOL COleServerItem::OnRenderGlobalData(LPFORMATETC, HGLOBAL*) { return FALSE; }

void COleServerItem::AddOtherClipboardData(COleDataSource* pDataSource)
{
    if (!pDataSource) return;
    for (const FORMATETC& f : m_dataSource.Formats()) {
        FORMATETC copy = f;
        pDataSource->DelayRenderData(f.cfFormat, &copy);
    }
}

COleDataSource* COleServerItem::OnGetClipboardData(BOOL, LPPOINT, LPSIZE)
{
    // The source keeps a plain pointer to this item, so the item must outlive its rendering.
    CItemDataSource* p = new (std::nothrow) CItemDataSource(this);
    if (p) AddOtherClipboardData(p);
    return p;
}
