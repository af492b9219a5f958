// The two XML list readers: the update list and the new-software list, walked with
// the XmlLite pull reader over a FileStream. Records are collected in local lists
// that replace the application's lists only when the whole read succeeds.
#include "updater/VeltranoUpdaterCore.h"
#include "updater/FileStream.h"
#include "updater/UpdaterLog.h"
#include <xmllite.h>
#include <string.h>
#include <string>

namespace {
// Stored when a version attribute is present but not valid, so that it can be told apart from a
// missing attribute.
const wchar_t kInvalidVersion[] = L"-1.-1.-1.-1";
// Used for an item that has no onlineUpdateVersion attribute.
const wchar_t kDefaultOnlineUpdateVersion[] = L"1.0.10.0";
// The two codes of return_info that the reader accepts: with the first it goes on to the items,
// with the second it ends successfully with an empty list.
const wchar_t kCodeItemsFollow[] = L"OK01-0001";
const wchar_t kCodeNoNewSoft[] = L"OK01-0002";

// Works for COM objects and for CRelationList alike. Setting the pointer to null makes a second
// call harmless, so the cleanup code can call it for pointers that were never filled.
template <class T>
void SafeRelease(T*& p)
{
    if (p) {
        p->Release();
        p = nullptr;
    }
}

bool HasControlChar(const CString& s)
{
    // Tabs and line breaks lie below 0x20 and count as control characters too.
    for (int i = 0; i < s.GetLength(); ++i)
        if (s[i] < 0x20 || s[i] == 0x7F)
            return true;
    return false;
}

// A product id becomes a registry subkey and a history line.
bool IsGoodId(const CString& s)
{
    // A comma would split the history line in the wrong place, and a backslash would turn the
    // subkey into a nested path. An empty id passes here and is refused later by the completeness
    // checks.
    return s.GetLength() <= UPD_ID_MAX_CHARS && !HasControlChar(s) && s.Find(L',') < 0 && s.Find(L'\\') < 0;
}

// An absolute http:// or https:// address with a host, no blanks or control characters.
bool IsGoodAddress(const CString& s, bool bHttpsOnly)
{
    if (s.GetLength() > UPD_URL_MAX_CHARS || HasControlChar(s) || s.Find(L' ') >= 0)
        return false;
    int hostStart;
    if (s.Left(8).CompareNoCase(L"https://") == 0)
        hostStart = 8;
    else if (!bHttpsOnly && s.Left(7).CompareNoCase(L"http://") == 0)
        hostStart = 7;
    else
        return false;
    CString rest = s.Mid(hostStart);
    int end = rest.FindOneOf(L"/?#");
    CString authority = end < 0 ? rest : rest.Left(end);
    int at = authority.ReverseFind(L'@');
    if (at >= 0)
        authority = authority.Mid(at + 1);
    CString host = authority;
    // A bracketed IPv6 host contains colons itself, so it is handled before the cut at the port.
    // In "[::1]:80" the bracket closes at index 4 and the host is "::1"; "[]" closes at index 1
    // and yields no host.
    if (!host.IsEmpty() && host[0] == L'[') {
        int close = host.Find(L']');
        host = close > 1 ? host.Mid(1, close - 1) : CString();
    } else {
        int colon = host.Find(L':');
        if (colon >= 0)
            host = host.Left(colon);
    }
    return !host.IsEmpty();
}

// TRUE for input that stops Wine's reader with a failed assertion (the process
// ends): a zero byte (never allowed in a document), or an end of the input inside
// the XML declaration or right after it. Such input is not well-formed anyway.
bool UpsetsTheReader(IStream* pStream, ULONGLONG size)
{
    std::string head;
    char buf[65536];
    ULONG got = 0;
    bool zero = false;
    HRESULT hr;
    // The whole stream is read because a zero byte can stand anywhere, but only the beginning is
    // kept in head for the test of the XML declaration.
    while (SUCCEEDED(hr = pStream->Read(buf, sizeof(buf), &got)) && got > 0 && !zero) {
        zero = memchr(buf, 0, got) != nullptr;
        if (head.size() < 512)
            head.append(buf, got < 512 ? got : 512);
    }
    // The XML reader gets this same stream afterwards, so it has to be back at the start.
    LARGE_INTEGER start = {};
    pStream->Seek(start, STREAM_SEEK_SET, nullptr);
    if (zero)
        return true;
    size_t first = head.compare(0, 3, "\xEF\xBB\xBF") == 0 ? 3 : 0;
    // Without an XML declaration only the zero byte matters, and that has been ruled out above.
    if (head.compare(first, 3, "<?x") != 0)
        return false;
    size_t end = head.find("?>", first);
    // No end of the declaration was found. This is conclusive only when head holds the whole file;
    // in a longer file the end may lie behind the part that was kept.
    if (end == std::string::npos)
        return size <= head.size();
    // True when nothing follows the declaration. In a file that is just <?xml version="1.0"?> the
    // closing mark is found at 19, and 19 + 2 equals the size of 21.
    return end + 2 == size;
}

// The state of one read.
class CListReader
{
public:
    // The language code is fetched once per read, and the lang attributes are compared with it
    // exactly.
    CListReader(bool bNewSoft, const wchar_t* pszMethod) : m_bNewSoft(bNewSoft), m_method(pszMethod)
    {
        wchar_t code[16] = {};
        VtUGetLanguageCode(code);
        m_lang = code;
        ResetItemHolders();
        m_curSize = m_curInstallSize = 0;
    }
    ~CListReader()
    {
        // A read that breaks off inside a category still owns the unfinished list and gives it
        // back here.
        SafeRelease(m_pCategory);
        m_cur.Clear();
    }

    // Reads the whole document; the result of the reader, with *pbRoot telling
    // whether the first element was the root.
    BOOL Read(const CString& strPath, BOOL* pbRoot);

    // The results of a read. The caller takes them over only when Read has returned TRUE, since a
    // failed read can leave some items here.
    CUpdateInfoArray m_items;
    CString m_strLicense;   // the new-software list's licence
    // Set when the server reports that there is no new software, which is a success and needs no
    // licence.
    bool m_bEmptyList = false;

private:
    // The order counts: Text gives a text to the first field in this order whose flag is set.
    // F_COUNT is the size of the flag array and must stay last.
    enum Field
    {
        F_ID, F_TITLE_DEF, F_TITLE_LANG, F_VERSION, F_LINK_DEF, F_LINK_LANG, F_DESC_DEF, F_DESC_LANG,
        F_REL_ID, F_REL_VERSION, F_PUBDATE, F_DELDATE, F_LICENSE_DEF, F_LICENSE_LANG, F_ISS, F_MODULE_DEF,
        F_MODULE_LANG, F_EXCLUDE, F_RETURN_INFO, F_INSTCHKKEY, F_INSTCHKPATH, F_COUNT
    };
    struct Attribute
    {
        CString name;
        CString value;
    };

    // Logs a failed call together with its HRESULT; Fail logs a broken rule of the list, which has
    // no such code.
    void Error(const wchar_t* pszStep, HRESULT hr)
    {
        CString line;
        line.Format(L"Error::CVeltranoUpdaterApp::%s:%s failed", m_method, pszStep);
        UpdLogError(__LINE__, line, static_cast<int>(hr));
    }
    void Fail(const CString& strText)
    {
        CString line;
        line.Format(L"Error:CVeltranoUpdaterApp::%s: %s", m_method, strText);
        UpdLogError(__LINE__, line);
    }
    void ResetItemHolders()
    {
        m_titleDef.Empty(); m_titleLang.Empty();
        m_linkDef.Empty(); m_linkLang.Empty();
        m_descDef.Empty(); m_descLang.Empty();
        // In the new-software list the licence belongs to the whole list and not to one item. It
        // must survive the end of an item, because Read takes it after the last node.
        if (!m_bNewSoft) {
            m_licenseDef.Empty();
            m_licenseLang.Empty();
        }
        m_moduleDef.Empty(); m_moduleLang.Empty();
        m_moduleDefSize = m_moduleDefInstall = m_moduleLangSize = m_moduleLangInstall = 0;
        m_curSize = m_curInstallSize = 0;
        m_instChkKey.Empty(); m_instChkPath.Empty();
    }

    bool ReadAttributes(IXmlReader* pReader, CArray<Attribute>& attrs, bool* pbTooLong);
    bool StartElement(IXmlReader* pReader, const CString& name, bool* pbStop);
    bool EndElement(const CString& name, bool* pbStop);
    bool Text(const CString& text, bool* pbStop);
    bool FinishItem();
    void CheckField(CString& value, bool good, const wchar_t* pszField, int nItem);
    // A size that is not a number becomes -1, which the completeness checks refuse.
    LONGLONG SizeValue(const CString& text) { return VtUIsNumberText(text) ? _wtoi64(text) : -1; }

    const bool m_bNewSoft;
    const wchar_t* m_method;
    CString m_lang;

    // The link between the node handlers: StartElement sets the flag of the field whose text is
    // expected, Text looks for it and EndElement clears it.
    bool m_flags[F_COUNT] = {};
    // Decides what id, version and item mean: inside a category they describe a relation entry,
    // outside it the offered product.
    bool m_bInCategory = false;
    CRelationList* m_pCategory = nullptr;
    CString m_relId, m_relVersion;   // never emptied: an entry without its own repeats the one before
    CUpdateInfo m_cur;
    CString m_titleDef, m_titleLang, m_linkDef, m_linkLang, m_descDef, m_descLang;
    CString m_licenseDef, m_licenseLang;
    CString m_moduleDef, m_moduleLang;
    LONGLONG m_moduleDefSize = 0, m_moduleDefInstall = 0, m_moduleLangSize = 0, m_moduleLangInstall = 0;
    LONGLONG m_curSize, m_curInstallSize;
    CString m_instChkKey, m_instChkPath;
    CString m_returnCode, m_returnText;
    // Counts finished items, so the item being read has the number m_nItems + 1.
    int m_nItems = 0;
    int m_nDepth = 0;
};

// Collects the attributes of the current element. A failed call is logged and ends the walk with
// what has been collected; an overlong value is reported through *pbTooLong, not through the
// result.
bool CListReader::ReadAttributes(IXmlReader* pReader, CArray<Attribute>& attrs, bool* pbTooLong)
{
    HRESULT hr = pReader->MoveToFirstAttribute();
    while (hr == S_OK) {
        // Attributes that come from a default in a document type declaration and not from the
        // element itself are passed over.
        if (!pReader->IsDefault()) {
            const WCHAR* pName = nullptr;
            const WCHAR* pValue = nullptr;
            UINT cchValue = 0;
            HRESULT hrName = pReader->GetLocalName(&pName, nullptr);
            if (FAILED(hrName)) {
                Error(L"pReader->GetLocalName", hrName);
                break;
            }
            Attribute a;
            // The name is copied at once, because the reader's pointers are good only until it
            // moves on.
            a.name = pName;
            HRESULT hrValue = pReader->GetValue(&pValue, &cchValue);
            if (FAILED(hrValue)) {
                Error(L"pReader->GetValue", hrValue);
                break;
            }
            if (cchValue > UPD_LIST_MAX_TEXT) {
                *pbTooLong = true;
                break;
            }
            a.value = CString(pValue, static_cast<int>(cchValue));
            attrs.Add(a);
        }
        hr = pReader->MoveToNextAttribute();
    }
    // The walk leaves the reader on an attribute; this takes it back to the element that owns it.
    pReader->MoveToElement();
    return true;
}

// Translates an element name into the flag of the field that its text will fill. The text itself
// arrives later as a node of its own. Unknown elements set no flag and are ignored, and FALSE ends
// the whole read.
bool CListReader::StartElement(IXmlReader* pReader, const CString& name, bool* pbStop)
{
    (void)pbStop;
    UINT nAttributes = 0;
    pReader->GetAttributeCount(&nAttributes);
    CArray<Attribute> attrs;
    bool tooLong = false;
    if (nAttributes > 0)
        ReadAttributes(pReader, attrs, &tooLong);
    if (tooLong) {
        CString text;
        text.Format(L"an attribute is longer than %d characters.", UPD_LIST_MAX_TEXT);
        Fail(text);
        return false;
    }
    auto find = [&attrs](const wchar_t* pszName) -> INT_PTR {
        for (INT_PTR i = 0; i < attrs.GetSize(); ++i)
            if (attrs.GetAt(i).name == pszName)
                return i;
        return -1;
    };
    // title, link, description, license: default element or language element.
    auto languageChoice = [&](Field def, Field lang, const CString& defHolder) {
        // An element without attributes is the default text, and the first one that is not empty
        // wins. One with attributes counts only if its lang equals the current language, so texts
        // in other languages are skipped.
        if (nAttributes == 0) {
            if (defHolder.IsEmpty())
                m_flags[def] = true;
            return;
        }
        INT_PTR i = find(L"lang");
        if (i >= 0 && attrs.GetAt(i).value == m_lang)
            m_flags[lang] = true;
    };

    if (name == L"item") {
        // An item inside a category is a relation entry and must not change the version of the
        // product around it.
        if (!m_bInCategory) {
            INT_PTR i = find(L"onlineUpdateVersion");
            if (i < 0)
                m_cur.SetOnlineUpdateVersion(kDefaultOnlineUpdateVersion);
            else
                m_cur.SetOnlineUpdateVersion(VtUIsVersionText(attrs.GetAt(i).value) ? attrs.GetAt(i).value
                                                                                     : CString(kInvalidVersion));
        }
    } else if (name == L"id") {
        m_flags[m_bInCategory ? F_REL_ID : F_ID] = true;
    } else if (name == L"title") {
        languageChoice(F_TITLE_DEF, F_TITLE_LANG, m_titleDef);
    } else if (name == L"version") {
        if (m_bInCategory) {
            m_flags[F_REL_VERSION] = true;
        } else {
            m_flags[F_VERSION] = true;
            INT_PTR i = find(L"targetMinVersion");
            // A missing attribute leaves the field empty. An empty or invalid one is stored as the
            // invalid version, so that it is not taken for a missing one.
            if (i >= 0) {
                const CString& v = attrs.GetAt(i).value;
                m_cur.SetTargetMinVersion(!v.IsEmpty() && VtUIsVersionText(v) ? v : CString(kInvalidVersion));
            }
        }
    } else if (name == L"link") {
        languageChoice(F_LINK_DEF, F_LINK_LANG, m_linkDef);
    } else if (name == L"description") {
        languageChoice(F_DESC_DEF, F_DESC_LANG, m_descDef);
    } else if (name == L"category") {
        // Usually there is nothing to release; it matters when a category opens inside another
        // one. Create returns the new list with one reference, which m_pCategory owns until the
        // end of the category.
        SafeRelease(m_pCategory);
        m_pCategory = CRelationList::Create();
        m_bInCategory = true;
    } else if (name == L"gmt_pubDate") {
        m_flags[F_PUBDATE] = true;
    } else if (name == L"gmt_delDate") {
        m_flags[F_DELDATE] = true;
    } else if (name == L"license") {
        languageChoice(F_LICENSE_DEF, F_LICENSE_LANG, m_licenseDef);
    } else if (name == L"iss") {
        m_flags[F_ISS] = true;
    } else if (name == L"module") {
        // A module without attributes names neither language nor sizes and is passed over, text
        // included.
        if (nAttributes == 0)
            return true;
        bool isLang = false, anyLang = false;
        for (INT_PTR i = 0; i < attrs.GetSize(); ++i) {
            const Attribute& a = attrs.GetAt(i);
            if (a.name == L"lang") {
                anyLang = true;
                if (a.value == m_lang)
                    isLang = true;
            } else if (a.name == L"size") {
                // The sizes wait in these two members until the text arrives, when Text stores
                // them with the address of the module they belong to.
                m_curSize = SizeValue(a.value);
            } else if (a.name == L"installSize") {
                m_curInstallSize = SizeValue(a.value);
            }
        }
        // A module in the current language is taken. One without any lang attribute is the
        // default, as long as no default has been stored; one in another language sets no flag, so
        // its text is dropped.
        if (isLang)
            m_flags[F_MODULE_LANG] = true;
        else if (!anyLang && m_moduleDef.IsEmpty())
            m_flags[F_MODULE_DEF] = true;
    } else if (name == L"exclude") {
        m_flags[F_EXCLUDE] = true;
    } else if (m_bNewSoft && name == L"return_info") {
        // The code is stored now because Text judges it as soon as the text of the element
        // arrives.
        INT_PTR i = find(L"code");
        if (i >= 0)
            m_returnCode = attrs.GetAt(i).value;
        m_flags[F_RETURN_INFO] = true;
    } else if (m_bNewSoft && name == L"instchkkey") {
        m_flags[F_INSTCHKKEY] = true;
    } else if (m_bNewSoft && name == L"instchkpath") {
        m_flags[F_INSTCHKPATH] = true;
    }
    return true;
}

// Stores one text in the field whose flag is set. FALSE ends the read as failed, while *pbStop
// ends it early as successful.
bool CListReader::Text(const CString& text, bool* pbStop)
{
    if (text.GetLength() > UPD_LIST_MAX_TEXT) {
        CString line;
        line.Format(L"a text is longer than %d characters.", UPD_LIST_MAX_TEXT);
        Fail(line);
        return false;
    }
    // With no flag set, as for the blanks between two elements, f ends at F_COUNT and the text
    // falls to the default case.
    int f = 0;
    while (f < F_COUNT && !m_flags[f])
        ++f;
    switch (f) {
    case F_ID: m_cur.SetId(text); break;
    case F_TITLE_DEF: m_titleDef = text; break;
    case F_TITLE_LANG: m_titleLang = text; break;
    // An invalid version is stored as empty, which makes this item incomplete without stopping the
    // list.
    case F_VERSION: m_cur.SetVersion(VtUIsVersionText(text) ? text : CString()); break;
    case F_LINK_DEF: m_linkDef = text; break;
    case F_LINK_LANG: m_linkLang = text; break;
    case F_DESC_DEF: m_descDef = text; break;
    case F_DESC_LANG: m_descLang = text; break;
    case F_REL_ID: m_relId = text; break;
    case F_REL_VERSION: m_relVersion = VtUIsVersionText(text) ? text : CString(); break;
    case F_PUBDATE:
    case F_DELDATE: {
        __int64 tm = 0;
        // Dates are treated more strictly than versions: one unreadable date fails the whole list.
        if (!CVeltranoUpdaterCore::ConvertDateText(text, &tm)) {
            Fail(L"Date format is failed.");
            return false;
        }
        if (f == F_PUBDATE)
            m_cur.m_tmPubDate = tm;
        else
            m_cur.m_tmDelDate = tm;
        break;
    }
    case F_LICENSE_DEF: m_licenseDef = text; break;
    case F_LICENSE_LANG: m_licenseLang = text; break;
    case F_ISS: m_cur.SetIss(text); break;
    case F_MODULE_DEF:
        // Address and sizes are kept together for each module, so FinishItem can choose the
        // language or the default module as a unit.
        m_moduleDef = text;
        m_moduleDefSize = m_curSize;
        m_moduleDefInstall = m_curInstallSize;
        break;
    case F_MODULE_LANG:
        m_moduleLang = text;
        m_moduleLangSize = m_curSize;
        m_moduleLangInstall = m_curInstallSize;
        break;
    case F_EXCLUDE: m_cur.SetExclude(text); break;
    case F_RETURN_INFO:
        m_returnText = text;
        // Anything but exactly "OK" ends the read as failed, so the items of a refused answer do
        // not reach the application.
        if (text != L"OK") {
            UpdLogError(__LINE__, CString(L"Error:CVeltranoUpdaterApp::CreateNewSoftInfoList:Xml error strReturnInfo is ") + text);
            return false;
        }
        if (m_returnCode == kCodeItemsFollow)
            break;
        // With any other code, items that stood before return_info are thrown away.
        m_items.RemoveAll();
        if (m_returnCode == kCodeNoNewSoft) {
            UpdLogInfo(__LINE__, L"CVeltranoUpdaterApp::CreateNewSoftInfoList:List is empty.");
            // Stopping here while the result stays true lets Read succeed with an empty list,
            // without looking at the rest of the document.
            m_bEmptyList = true;
            *pbStop = true;
            break;
        }
        UpdLogError(__LINE__, CString(L"Error:CVeltranoUpdaterApp::CreateNewSoftInfoList:Xml error returnCode is ") + m_returnCode);
        return false;
    case F_INSTCHKKEY: m_instChkKey = text; break;
    case F_INSTCHKPATH: m_instChkPath = text; break;
    default: break;
    }
    return true;
}

// Empties a field that failed its check and logs a warning, so one bad value does not cost the
// whole list. An empty value passes silently, whatever the check said about it.
void CListReader::CheckField(CString& value, bool good, const wchar_t* pszField, int nItem)
{
    if (value.IsEmpty() || good)
        return;
    CString line;
    // The id is written to the log only if it passes its own check, which keeps control characters
    // out of the line.
    line.Format(L"Warning:CVeltranoUpdaterApp::%s: item %d (%s): %s is not valid and is left empty.", m_method, nItem,
                IsGoodId(m_cur.GetId()) ? m_cur.GetId() : CString(), pszField);
    UpdLogWarning(__LINE__, line);
    value.Empty();
}

// Completes the current item: picks language texts before default ones, checks the fields, stores
// a copy and clears the holders for the next item.
bool CListReader::FinishItem()
{
    // The count is raised before the comparison, so exactly UPD_LIST_MAX_ITEMS items are accepted
    // and the next one fails the read.
    if (++m_nItems > UPD_LIST_MAX_ITEMS) {
        CString line;
        line.Format(L"the list has more than %d items.", UPD_LIST_MAX_ITEMS);
        Fail(line);
        return false;
    }
    m_cur.SetTitle(!m_titleLang.IsEmpty() ? m_titleLang : m_titleDef);
    m_cur.SetLink(!m_linkLang.IsEmpty() ? m_linkLang : m_linkDef);
    m_cur.SetDescription(!m_descLang.IsEmpty() ? m_descLang : m_descDef);
    if (!m_bNewSoft)
        m_cur.SetLicense(!m_licenseLang.IsEmpty() ? m_licenseLang : m_licenseDef);
    // The sizes follow the chosen module. Mixing the address of one language with the sizes of
    // another would give wrong figures for the download.
    if (!m_moduleLang.IsEmpty()) {
        m_cur.SetModule(m_moduleLang);
        m_cur.m_llSize = m_moduleLangSize;
        m_cur.m_llInstallSize = m_moduleLangInstall;
    } else {
        m_cur.SetModule(m_moduleDef);
        m_cur.m_llSize = m_moduleDefSize;
        m_cur.m_llInstallSize = m_moduleDefInstall;
    }
    if (m_bNewSoft) {
        m_cur.SetInstChkKey(m_instChkKey);
        m_cur.SetInstChkPath(m_instChkPath);
    }

    // Fields that become keys, lines and addresses are checked here.
    CString s = m_cur.GetId();
    CheckField(s, IsGoodId(s), L"id", m_nItems);
    m_cur.SetId(s);
    s = m_cur.GetLink();
    // Link and module may use http or https, while the licence and the iss file below must use
    // https.
    CheckField(s, IsGoodAddress(s, false), L"link", m_nItems);
    m_cur.SetLink(s);
    s = m_cur.GetModule();
    CheckField(s, IsGoodAddress(s, false), L"module", m_nItems);
    m_cur.SetModule(s);
    s = m_cur.GetLicense();
    CheckField(s, IsGoodAddress(s, true), L"license", m_nItems);
    m_cur.SetLicense(s);
    // The two template products carry an argument template in place of an address.
    const bool templateIss = m_bNewSoft && (m_cur.GetId() == L"Veltrano Receipt" ||
                                            m_cur.GetId() == L"Lexoro OcrSuite for Veltrano");
    if (!templateIss) {
        s = m_cur.GetIss();
        CheckField(s, IsGoodAddress(s, true), L"iss", m_nItems);
        m_cur.SetIss(s);
    }

    // The stored copy holds its own reference to the relation list, so the list lives on when Init
    // drops the one of m_cur.
    m_items.Add(m_cur);
    m_cur.Init();
    ResetItemHolders();
    return true;
}

bool CListReader::EndElement(const CString& name, bool* pbStop)
{
    (void)pbStop;
    if (name == L"item") {
        // The end of an inner item closes a relation entry; only the end of an outer item finishes
        // a product.
        if (m_bInCategory) {
            if (m_pCategory) {
                // Tested before the entry is added, so the list holds at most
                // UPD_LIST_MAX_RELATIONS entries.
                if (m_pCategory->GetSize() >= UPD_LIST_MAX_RELATIONS) {
                    CString line;
                    line.Format(L"an item has more than %d relation entries.", UPD_LIST_MAX_RELATIONS);
                    Fail(line);
                    return false;
                }
                _Relation e;
                e.strId = m_relId;
                // A relation entry with an invalid id stays in the list with an empty id; only the
                // text is dropped.
                if (!IsGoodId(e.strId)) {
                    CString line;
                    line.Format(L"Warning:CVeltranoUpdaterApp::%s: item %d: a relation id is not valid and is left empty.",
                                m_method, m_nItems + 1);
                    UpdLogWarning(__LINE__, line);
                    e.strId.Empty();
                }
                e.strVersion = m_relVersion;
                m_pCategory->Add(e);
            }
            return true;
        }
        return FinishItem();
    }
    if (name == L"category") {
        m_bInCategory = false;
        if (m_pCategory) {
            // The record takes its own reference before the reader gives up the first one, so the
            // count goes 1, 2, 1 and the list survives. A category without entries still leaves an
            // empty list in the record.
            m_cur.SetRelationTo(m_pCategory);
            SafeRelease(m_pCategory);
        }
        return true;
    }
    // Both variants are cleared without asking which was set. A flag left on would catch the next
    // text, even the blanks between elements, and overwrite the field.
    if (name == L"id") {
        m_flags[F_ID] = m_flags[F_REL_ID] = false;
    } else if (name == L"title") {
        m_flags[F_TITLE_DEF] = m_flags[F_TITLE_LANG] = false;
    } else if (name == L"version") {
        m_flags[F_VERSION] = m_flags[F_REL_VERSION] = false;
    } else if (name == L"link") {
        m_flags[F_LINK_DEF] = m_flags[F_LINK_LANG] = false;
    } else if (name == L"description") {
        m_flags[F_DESC_DEF] = m_flags[F_DESC_LANG] = false;
    } else if (name == L"gmt_pubDate") {
        m_flags[F_PUBDATE] = false;
    } else if (name == L"gmt_delDate") {
        m_flags[F_DELDATE] = false;
    } else if (name == L"license") {
        m_flags[F_LICENSE_DEF] = m_flags[F_LICENSE_LANG] = false;
    } else if (name == L"iss") {
        m_flags[F_ISS] = false;
    } else if (name == L"module") {
        m_flags[F_MODULE_DEF] = m_flags[F_MODULE_LANG] = false;
    } else if (name == L"exclude") {
        m_flags[F_EXCLUDE] = false;
    } else if (m_bNewSoft && name == L"return_info") {
        m_flags[F_RETURN_INFO] = false;
    } else if (m_bNewSoft && name == L"instchkkey") {
        m_flags[F_INSTCHKKEY] = false;
    } else if (m_bNewSoft && name == L"instchkpath") {
        m_flags[F_INSTCHKPATH] = false;
    }
    return true;
}

// Checks the file before the XML reader sees it, then passes its nodes to StartElement, Text and
// EndElement until the end, an error or an early stop. For new software the return information and
// the licence are checked last.
BOOL CListReader::Read(const CString& strPath, BOOL* pbRoot)
{
    *pbRoot = FALSE;
    IStream* pStream = nullptr;
    IXmlReader* pReader = nullptr;
    IXmlReaderInput* pInput = nullptr;
    BOOL result = FALSE;
    HRESULT hr = FileStream::OpenFile(strPath, &pStream);
    if (FAILED(hr)) {
        Error(L"[FileStream::OpenFile]", hr);
        return FALSE;
    }
    STATSTG stat = {};
    hr = pStream->Stat(&stat, STATFLAG_NONAME);
    // The size is limited before any content is read. A failed Stat ends here too, since the later
    // limits depend on the size.
    if (FAILED(hr) || stat.cbSize.QuadPart > UPD_LIST_MAX_BYTES) {
        CString line;
        line.Format(L"the list file is larger than %d bytes.", UPD_LIST_MAX_BYTES);
        Fail(line);
        SafeRelease(pStream);
        return FALSE;
    }

    if (UpsetsTheReader(pStream, stat.cbSize.QuadPart)) {
        // Reported like an unexpected end of the input from the reader itself, so the log looks
        // the same for both.
        Error(L"pReader->Read", MX_E_INPUTEND);
        SafeRelease(pStream);
        return FALSE;
    }

    // The loop runs once; a break leads to the common releases at the end with the result still
    // FALSE.
    do {
        hr = CreateXmlReader(__uuidof(IXmlReader), reinterpret_cast<void**>(&pReader), nullptr);
        if (FAILED(hr)) {
            Error(L"CreateXmlReader", hr);
            break;
        }
        // Document type declarations are refused whatever the reader's defaults.
        pReader->SetProperty(XmlReaderProperty_DtdProcessing, DtdProcessing_Prohibit);
        // FALSE makes the encoding name binding and not a hint, so the input is read as UTF-8.
        hr = CreateXmlReaderInputWithEncodingName(pStream, nullptr, L"utf-8", FALSE, nullptr, &pInput);
        if (FAILED(hr)) {
            Error(L"CreateXmlReaderInputWithEncodingName", hr);
            break;
        }
        hr = pReader->SetInput(pInput);
        if (FAILED(hr)) {
            Error(L"pReader->SetInput", hr);
            break;
        }

        int nElements = 0;
        bool ok = true, stop = false;
        // Every node takes at least one character of the input. A reader that goes on
        // reporting nodes past that (Wine's does so at an input cut inside a text) has
        // met the end of the input.
        const ULONGLONG maxNodes = stat.cbSize.QuadPart * 2 + 64;
        ULONGLONG nodes = 0;
        XmlNodeType type = XmlNodeType_None;
        while (ok && !stop) {
            hr = pReader->Read(&type);
            // S_FALSE is the regular end of the document and leaves ok true.
            if (hr == S_FALSE)
                break;
            // For a file of 100 bytes the limit is 100 * 2 + 64 = 264 nodes; the 265th is turned
            // into an error, so the loop cannot run for ever.
            if (SUCCEEDED(hr) && ++nodes > maxNodes)
                hr = MX_E_INPUTEND;
            if (FAILED(hr)) {
                Error(L"pReader->Read", hr);
                ok = false;
                break;
            }
            switch (type) {
            case XmlNodeType_Element: {
                const WCHAR* pName = nullptr;
                hr = pReader->GetLocalName(&pName, nullptr);
                if (FAILED(hr)) {
                    Error(L"pReader->GetLocalName", hr);
                    // The break below leaves only the switch; it is ok that ends the loop around
                    // it.
                    ok = false;
                    break;
                }
                CString name(pName);
                // The first element must be the root. With any other name the read fails while
                // *pbRoot stays FALSE, which lets the caller tell a foreign document from a
                // damaged list.
                if (++nElements == 1) {
                    if (name != L"veltrano") {
                        ok = false;
                        break;
                    }
                    *pbRoot = TRUE;
                }
                // Asked while the reader still stands on the element, before StartElement walks
                // through its attributes.
                const bool empty = pReader->IsEmptyElement() != FALSE;
                if (++m_nDepth > UPD_LIST_MAX_DEPTH) {
                    CString line;
                    line.Format(L"elements are nested deeper than %d levels.", UPD_LIST_MAX_DEPTH);
                    Fail(line);
                    ok = false;
                    break;
                }
                ok = StartElement(pReader, name, &stop);
                // An empty element has no end node of its own.
                if (ok && empty) {
                    // Does the work of the missing end node: the depth goes back and EndElement
                    // clears the flag. Without it, an empty id element would take the next text as
                    // its id.
                    --m_nDepth;
                    ok = EndElement(name, &stop);
                }
                break;
            }
            case XmlNodeType_EndElement: {
                const WCHAR* pName = nullptr;
                hr = pReader->GetLocalName(&pName, nullptr);
                if (FAILED(hr)) {
                    Error(L"pReader->GetLocalName", hr);
                    ok = false;
                    break;
                }
                --m_nDepth;
                ok = EndElement(CString(pName), &stop);
                break;
            }
            // Both node types go to Text, so the length limit holds for blanks too. Comments,
            // CDATA sections and processing instructions end in the default case and are skipped.
            case XmlNodeType_Text:
            case XmlNodeType_Whitespace: {
                const WCHAR* pValue = nullptr;
                UINT cch = 0;
                hr = pReader->GetValue(&pValue, &cch);
                if (FAILED(hr)) {
                    Error(L"pReader->GetValue", hr);
                    ok = false;
                    break;
                }
                ok = Text(CString(pValue, static_cast<int>(cch)), &stop);
                break;
            }
            // A second barrier behind the reader's own setting: should such a node be reported
            // after all, the read fails.
            case XmlNodeType_DocumentType:
                Fail(L"a document type declaration is not allowed.");
                ok = false;
                break;
            default:
                break;
            }
        }
        if (!ok)
            break;
        if (nElements == 0) {
            // No element at all is no document (Wine's reader reports a plain end).
            Error(L"pReader->Read", MX_E_INPUTEND);
            break;
        }
        // An update list needs no further check, and an empty new-software list has no licence to
        // ask for.
        if (!m_bNewSoft || m_bEmptyList) {
            result = TRUE;
            break;
        }
        // Text has already refused a wrong return text, so this catches the document that had none
        // at all.
        if (m_returnText != L"OK") {
            UpdLogError(__LINE__, CString(L"Error:CVeltranoUpdaterApp::CreateNewSoftInfoList:Xml error strReturnInfo is ") + m_returnText);
            break;
        }
        if (m_returnCode != kCodeItemsFollow && m_returnCode != kCodeNoNewSoft) {
            UpdLogError(__LINE__, CString(L"Error:CVeltranoUpdaterApp::CreateNewSoftInfoList:Xml error returnCode is ") + m_returnCode);
            break;
        }
        // The licence in the current language goes before the default one. It is required here: an
        // invalid address is emptied first and then fails the list like a missing one.
        m_strLicense = !m_licenseLang.IsEmpty() ? m_licenseLang : m_licenseDef;
        if (!m_strLicense.IsEmpty() && !IsGoodAddress(m_strLicense, true)) {
            UpdLogWarning(__LINE__, L"Warning:CVeltranoUpdaterApp::CreateNewSoftInfoList: license is not valid and is left empty.");
            m_strLicense.Empty();
        }
        if (m_strLicense.IsEmpty()) {
            UpdLogError(__LINE__, L"Error:CVeltranoUpdaterApp::CreateNewSoftInfoList: License is empty.");
            break;
        }
        result = TRUE;
    } while (false);

    // Reached from each break above, so some of these pointers may still be null.
    SafeRelease(pInput);
    SafeRelease(pReader);
    SafeRelease(pStream);
    return result;
}
}  // namespace

BOOL CVeltranoUpdaterCore::CreateUpdateInfoList(const CString& strPath)
{
    m_bUpdateListRoot = FALSE;
    CListReader reader(false, L"CreateUpdateInfoList");
    BOOL root = FALSE;
    BOOL ok = reader.Read(strPath, &root);
    // Set even after a failed read, so the application can see whether the document at least had
    // the expected root.
    m_bUpdateListRoot = root;
    // After a failure the earlier list stays as it was. After a success the old records first drop
    // their relation lists and are then replaced.
    if (ok) {
        for (INT_PTR i = 0; i < m_arrUpdateInfo.GetSize(); ++i)
            m_arrUpdateInfo.ElementAt(i).Clear();
        m_arrUpdateInfo.RemoveAll();
        m_arrUpdateInfo.Copy(reader.m_items);
    }
    return ok;
}

BOOL CVeltranoUpdaterCore::CreateNewSoftInfoList(const CString& strPath)
{
    m_bNewSoftListRoot = FALSE;
    CListReader reader(true, L"CreateNewSoftInfoList");
    BOOL root = FALSE;
    BOOL ok = reader.Read(strPath, &root);
    m_bNewSoftListRoot = root;
    if (ok) {
        for (INT_PTR i = 0; i < m_arrNewSoftInfo.GetSize(); ++i)
            m_arrNewSoftInfo.ElementAt(i).Clear();
        m_arrNewSoftInfo.RemoveAll();
        // An empty answer clears the old items and is still a success; items and licence are taken
        // over only from a list that has items to offer.
        if (!reader.m_bEmptyList) {
            m_arrNewSoftInfo.Copy(reader.m_items);
            m_strNewSoftLicense = reader.m_strLicense;
        }
    }
    return ok;
}
