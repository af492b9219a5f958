// A data source for OLE drag and drop: formats offered with delayed
// rendering, a real IDataObject, and the drag with the default drop source
// (Escape cancels, releasing the button drops).
#pragma once
#include <windows.h>
#include <ole2.h>
#include <vector>

// The effect of a drop (DROPEFFECT_NONE, DROPEFFECT_COPY, ...).
typedef DWORD DROPEFFECT;

class COleDataSource {
public:
    COleDataSource();
    virtual ~COleDataSource();
    COleDataSource(const COleDataSource&) = delete;
    COleDataSource& operator=(const COleDataSource&) = delete;

    // Offers a format whose data is made only when a target asks for it
    // (OnRenderGlobalData). Null details mean TYMED_HGLOBAL, DVASPECT_CONTENT.
    void DelayRenderData(CLIPFORMAT cfFormat, LPFORMATETC lpFormatEtc = nullptr);
    // Forgets every offered format.
    void Empty();
    // Runs the platform's drag loop; the effect of the drop (DROPEFFECT_NONE
    // when cancelled or refused).
    DROPEFFECT DoDragDrop(DWORD dwEffects = DROPEFFECT_COPY | DROPEFFECT_MOVE | DROPEFFECT_LINK,
                          LPCRECT lpRectStartDrag = nullptr, IDropSource* pDropSource = nullptr);
    // The source's IDataObject (not add-ref'ed).
    IDataObject* GetDataObject();
    // Called for a delay-rendered format; the memory passes to the caller.
    virtual BOOL OnRenderGlobalData(LPFORMATETC lpFormatEtc, HGLOBAL* phGlobal);

    const std::vector<FORMATETC>& Formats() const { return m_formats; }
    // Releases the data object's references held by the platform and frees
    // the source when none is left (the owner calls it instead of delete).
    void InternalRelease();

private:
    class XDataObject;
    XDataObject* m_pDataObject;
    std::vector<FORMATETC> m_formats;
};

// The drop source the drag uses when none is given.
class COleDropSource : public IDropSource {
public:
    COleDropSource() = default;
    STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override;
    STDMETHODIMP_(ULONG) AddRef() override { return ++m_nRef; }
    STDMETHODIMP_(ULONG) Release() override { return --m_nRef; }
    STDMETHODIMP QueryContinueDrag(BOOL fEscapePressed, DWORD grfKeyState) override;
    STDMETHODIMP GiveFeedback(DWORD) override { return DRAGDROP_S_USEDEFAULTCURSORS; }
private:
    ULONG m_nRef = 1;
};
