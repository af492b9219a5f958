/*
 * Offers clipboard formats to OLE drag targets and makes their data only when it is asked for. A
 * source creates one reference-counted data object that points back to it; the object matches
 * requests against the source's format list and calls its OnRenderGlobalData for the memory.
 * DoDragDrop hands that object to the platform's drag loop, with a drop source on the stack unless
 * the caller gives one. The two lifetimes differ: the source's destructor clears the back pointer
 * before it gives up its reference, so an object still held elsewhere can go on answering without
 * a source.
 */
#include "framework/COleDataSource.h"

// The IDataObject of a data source; it lives as long as someone holds it.
class COleDataSource::XDataObject : public IDataObject {
public:
    explicit XDataObject(COleDataSource* pOwner) : m_pOwner(pOwner) {}
    COleDataSource* m_pOwner;
    // The first reference belongs to the source, which gives it back in its destructor.
    ULONG m_nRef = 1;

    STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override
    {
        if (!ppv) return E_POINTER;
        if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IDataObject)) {
            *ppv = static_cast<IDataObject*>(this);
            AddRef();
            return S_OK;
        }
        *ppv = nullptr;
        return E_NOINTERFACE;
    }
    STDMETHODIMP_(ULONG) AddRef() override { return ++m_nRef; }
    STDMETHODIMP_(ULONG) Release() override
    {
        // The count goes through a local because m_nRef is gone once the object has deleted
        // itself.
        ULONG n = --m_nRef;
        if (n == 0) delete this;
        return n;
    }
    // Takes the first offered format with the same clipboard format and aspect and at least one
    // shared tymed bit; a requested lindex of -1 matches whatever index was offered. The result
    // points into the owner's vector, so it holds only until that list changes.
    const FORMATETC* Find(const FORMATETC* p) const
    {
        if (!m_pOwner || !p) return nullptr;
        for (const FORMATETC& f : m_pOwner->m_formats)
            if (f.cfFormat == p->cfFormat && (f.tymed & p->tymed) && f.dwAspect == p->dwAspect &&
                (p->lindex == -1 || p->lindex == f.lindex))
                return &f;
        return nullptr;
    }
    STDMETHODIMP GetData(FORMATETC* pFormat, STGMEDIUM* pMedium) override
    {
        if (!pFormat || !pMedium) return E_INVALIDARG;
        const FORMATETC* f = Find(pFormat);
        if (!f) return DV_E_FORMATETC;
        // Find is content with one shared medium, so a format offered as TYMED_HGLOBAL |
        // TYMED_ISTREAM also matches a request for a stream alone. Only global memory is rendered
        // here, and such a request ends at this test.
        if (!(pFormat->tymed & TYMED_HGLOBAL)) return DV_E_TYMED;
        HGLOBAL h = nullptr;
        // The renderer gets a copy, so what it writes to the FORMATETC does not reach the offered
        // list.
        FORMATETC asked = *f;
        if (!m_pOwner->OnRenderGlobalData(&asked, &h) || !h) return E_FAIL;
        pMedium->tymed = TYMED_HGLOBAL;
        pMedium->hGlobal = h;
        // With no release object, the receiver owns the memory and ReleaseStgMedium frees the
        // handle.
        pMedium->pUnkForRelease = nullptr;
        return S_OK;
    }
    STDMETHODIMP GetDataHere(FORMATETC*, STGMEDIUM*) override { return E_NOTIMPL; }
    STDMETHODIMP QueryGetData(FORMATETC* pFormat) override { return Find(pFormat) ? S_OK : DV_E_FORMATETC; }
    STDMETHODIMP GetCanonicalFormatEtc(FORMATETC*, FORMATETC* pOut) override
    {
        // COM wants ptd null in the output even when the answer is that the format is already
        // canonical.
        if (pOut) pOut->ptd = nullptr;
        return DATA_S_SAMEFORMATETC;
    }
    STDMETHODIMP SetData(FORMATETC*, STGMEDIUM*, BOOL) override { return E_NOTIMPL; }
    STDMETHODIMP EnumFormatEtc(DWORD dwDirection, IEnumFORMATETC** ppEnum) override
    {
        if (!ppEnum) return E_POINTER;
        *ppEnum = nullptr;
        if (dwDirection != DATADIR_GET || !m_pOwner) return E_NOTIMPL;
        std::vector<FORMATETC>& f = m_pOwner->m_formats;
        return MakeEnum((UINT)f.size(), f.empty() ? nullptr : f.data(), ppEnum);
    }
    STDMETHODIMP DAdvise(FORMATETC*, DWORD, IAdviseSink*, DWORD*) override { return OLE_E_ADVISENOTSUPPORTED; }
    STDMETHODIMP DUnadvise(DWORD) override { return OLE_E_ADVISENOTSUPPORTED; }
    STDMETHODIMP EnumDAdvise(IEnumSTATDATA**) override { return OLE_E_ADVISENOTSUPPORTED; }

    // A format enumerator over a copy of the offered formats.
    class XEnum : public IEnumFORMATETC {
    public:
        std::vector<FORMATETC> m_items;
        size_t m_nPos = 0;
        ULONG m_nRef = 1;
        STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override
        {
            if (!ppv) return E_POINTER;
            if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IEnumFORMATETC)) {
                *ppv = static_cast<IEnumFORMATETC*>(this);
                AddRef();
                return S_OK;
            }
            *ppv = nullptr;
            return E_NOINTERFACE;
        }
        STDMETHODIMP_(ULONG) AddRef() override { return ++m_nRef; }
        STDMETHODIMP_(ULONG) Release() override
        {
            ULONG n = --m_nRef;
            if (n == 0) delete this;
            return n;
        }
        // Hands out up to celt formats and moves the position past them. With three formats and
        // celt 2, the first call gives two and S_OK, the second gives one and S_FALSE.
        STDMETHODIMP Next(ULONG celt, FORMATETC* rgelt, ULONG* pFetched) override
        {
            ULONG n = 0;
            while (n < celt && m_nPos < m_items.size()) rgelt[n++] = m_items[m_nPos++];
            if (pFetched) *pFetched = n;
            return n == celt ? S_OK : S_FALSE;
        }
        STDMETHODIMP Skip(ULONG celt) override
        {
            m_nPos += celt;
            // A skip past the end stops there: three items, position 2 and a skip of 5 give 7,
            // which is cut back to 3.
            if (m_nPos > m_items.size()) { m_nPos = m_items.size(); return S_FALSE; }
            return S_OK;
        }
        STDMETHODIMP Reset() override { m_nPos = 0; return S_OK; }
        STDMETHODIMP Clone(IEnumFORMATETC** ppEnum) override
        {
            if (!ppEnum) return E_POINTER;
            // The clone goes on from the same position, and its first reference belongs to the
            // caller.
            XEnum* p = new XEnum;
            p->m_items = m_items;
            p->m_nPos = m_nPos;
            *ppEnum = p;
            return S_OK;
        }
    };
    static HRESULT MakeEnum(UINT n, const FORMATETC* p, IEnumFORMATETC** ppEnum)
    {
        XEnum* e = new XEnum;
        if (p) e->m_items.assign(p, p + n);
        *ppEnum = e;
        return S_OK;
    }
};

COleDataSource::COleDataSource() : m_pDataObject(new XDataObject(this)) {}

COleDataSource::~COleDataSource()
{
    // A target may still hold the data object: it then answers nothing.
    if (m_pDataObject) {
        m_pDataObject->m_pOwner = nullptr;
        m_pDataObject->Release();
    }
}

// The source deletes itself, so it must have been created with new and must not be used
// afterwards.
void COleDataSource::InternalRelease() { delete this; }

void COleDataSource::DelayRenderData(CLIPFORMAT cfFormat, LPFORMATETC lpFormatEtc)
{
    FORMATETC f = { cfFormat, nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL };
    if (lpFormatEtc) {
        f = *lpFormatEtc;
        f.cfFormat = cfFormat;
    }
    // Clipboard format and aspect identify an entry. Offering the same pair again replaces the
    // details in place and keeps the entry's rank in the list, which matters because Find takes
    // the first match.
    for (FORMATETC& g : m_formats)
        if (g.cfFormat == f.cfFormat && g.dwAspect == f.dwAspect) {
            g = f;
            return;
        }
    m_formats.push_back(f);
}

void COleDataSource::Empty() { m_formats.clear(); }

IDataObject* COleDataSource::GetDataObject() { return m_pDataObject; }

// The base renders nothing, so GetData ends in E_FAIL unless a derived class overrides this.
BOOL COleDataSource::OnRenderGlobalData(LPFORMATETC, HGLOBAL*) { return FALSE; }

DROPEFFECT COleDataSource::DoDragDrop(DWORD dwEffects, LPCRECT, IDropSource* pDropSource)
{
    // May live on the stack because the drag loop is modal and COleDropSource::Release only
    // counts, without deleting.
    COleDropSource defaultSource;
    IDropSource* pSource = pDropSource ? pDropSource : &defaultSource;
    DWORD dwEffect = DROPEFFECT_NONE;
    HRESULT hr = ::DoDragDrop(m_pDataObject, pSource, dwEffects, &dwEffect);
    // A target may have set dwEffect during a drag that was then cancelled, so it counts only
    // after a real drop.
    return hr == DRAGDROP_S_DROP ? dwEffect : DROPEFFECT_NONE;
}

STDMETHODIMP COleDropSource::QueryInterface(REFIID riid, void** ppv)
{
    if (!ppv) return E_POINTER;
    if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IDropSource)) {
        *ppv = static_cast<IDropSource*>(this);
        AddRef();
        return S_OK;
    }
    *ppv = nullptr;
    return E_NOINTERFACE;
}

STDMETHODIMP COleDropSource::QueryContinueDrag(BOOL fEscapePressed, DWORD grfKeyState)
{
    if (fEscapePressed) return DRAGDROP_S_CANCEL;
    // Escape was tested first and wins over a release. The drop comes when neither button is down;
    // while one of two pressed buttons is still held, the drag goes on.
    if (!(grfKeyState & (MK_LBUTTON | MK_RBUTTON))) return DRAGDROP_S_DROP;
    return S_OK;
}
