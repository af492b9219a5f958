// The two list readers and their stream: one table of documents, the stream's
// interface, and a bounded fuzz loop over mutated lists.
#include <gtest/gtest.h>
#include <windows.h>
#include <functional>
#include <random>
#include <string>
#include <vector>
#include "VtUTestSupport.h"
#include "UpdaterTestPrint.h"
#include "updater/FileStream.h"
#include "updater/VeltranoUpdaterCore.h"

namespace {
// Documents built with this head declare UTF-8, which is what their bytes are. Cases about the
// declaration itself spell out their own start instead.
const char kHead[] = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n";

// A complete item of the update list; parts can be replaced by name.
std::string Item(const std::string& inner = "", const std::string& attrs = " onlineUpdateVersion=\"1.0.0.0\"")
{
    // attrs is pasted directly behind the tag name, so it must bring its own leading space.
    // Passing "" gives a bare <item>, the case of an item that states no updater version.
    return "<item" + attrs + ">" + inner + "</item>";
}

// Gives one value for each plain field, all of a form that the reader stores. Callers append
// further elements behind them, such as a category or a second title. With license false the item
// has no licence element, for lists that must hold none anywhere.
std::string GoodFields(const std::string& id = "Veltrano Manager", bool license = true)
{
    // The module carries size attributes because a module element without attributes is skipped by
    // the reader.
    return "<id>" + id +
           "</id><title>Title</title><version>6.3.10.5</version><link>https://example.com/a</link>"
           "<description>Desc</description><gmt_pubDate>2014/5/21 9:30:00</gmt_pubDate>"
           "<gmt_delDate>2030/1/1 0:0:0</gmt_delDate>" +
           std::string(license ? "<license>https://example.com/l.rtf</license>" : "") +
           "<iss>https://example.com/s.iss</iss><module size=\"100\" installSize=\"200\">https://example.com/setup.exe</module>"
           "<exclude>5.1</exclude>";
}

// The root element has the same name in both kinds of list. The reader is chosen by the newSoft
// flag of the case and not by anything in the document.
std::string UpdateList(const std::string& items)
{
    return std::string(kHead) + "<veltrano>" + items + "</veltrano>";
}

// The body must bring its own return_info and list licence, since a new-software list lacking
// either is refused.
std::string NewSoftList(const std::string& body)
{
    return std::string(kHead) + "<veltrano>" + body + "</veltrano>";
}

// The code and the text are judged separately. OK01-0001 with the text NG is refused, and
// OK01-0002 with OK means an empty list that still counts as a successful read.
std::string ReturnInfo(const char* code, const char* text = "OK")
{
    return std::string("<return_info code=\"") + code + "\">" + text + "</return_info>";
}

// A record with nothing but an id that the documents do not use. If it is still the single record
// after a read, the reader did not replace the array.
CUpdateInfo Sentinel()
{
    CUpdateInfo r;
    r.SetId(L"sentinel");
    return r;
}

// Each stored field passes the checks the reader applies.
bool StoredFieldsPass(const CUpdateInfo& r, bool newSoft)
{
    // An empty address passes because the reader stores an empty string for an address it refuses
    // and keeps the item.
    auto address = [](const CString& s, bool httpsOnly) {
        if (s.IsEmpty())
            return true;
        // The longest accepted address has 2048 characters. The address rows in the table cover
        // both sides of that limit.
        if (s.GetLength() > UPD_URL_MAX_CHARS || s.Find(L' ') >= 0)
            return false;
        for (int i = 0; i < s.GetLength(); ++i)
            if (s[i] < 0x20)
                return false;
        bool https = s.Left(8).CompareNoCase(L"https://") == 0 && s.GetLength() > 8;
        bool http = s.Left(7).CompareNoCase(L"http://") == 0 && s.GetLength() > 7;
        return httpsOnly ? https : (https || http);
    };
    const CString id = r.GetId();
    // A comma, a backslash or a control character makes the reader drop the id, so none may turn
    // up in a stored one.
    if (id.GetLength() > UPD_ID_MAX_CHARS || id.Find(L',') >= 0 || id.Find(L'\\') >= 0)
        return false;
    for (int i = 0; i < id.GetLength(); ++i)
        if (id[i] < 0x20)
            return false;
    // These two products use iss for an argument template such as /D=%s and not for an address.
    // The exemption holds in the new-software list alone; in the update list their iss must be an
    // https address too.
    bool templateIss = newSoft && (id == L"Veltrano Receipt" || id == L"Lexoro OcrSuite for Veltrano");
    // Link and module may use http or https, while licence and iss must be https.
    if (!address(r.GetLink(), false) || !address(r.GetModule(), false) || !address(r.GetLicense(), true) ||
        (!templateIss && !address(r.GetIss(), true)))
        return false;
    // An empty version is allowed because text that is not a valid version is stored as empty.
    if (!r.GetVersion().IsEmpty() && !VtUIsVersionText(r.GetVersion()))
        return false;
    // The pointer is null for an item without a category, so it is tested before the size is read.
    if (r.GetRelationTo() && r.GetRelationTo()->GetSize() > UPD_LIST_MAX_RELATIONS)
        return false;
    return true;
}

// One row of the table. The reader's return value and its root flag are expected separately,
// because a list can be refused after its root element was already recognised.
struct XmlCase
{
    const char* name;
    bool newSoft;
    std::string xml;
    BOOL result;
    // TRUE once the first element was found to be veltrano, even if the read fails later. A
    // mismatched end tag inside an item gives result FALSE and root TRUE, while a DOCTYPE in front
    // of the root gives FALSE for both.
    BOOL root;
    const char* logLine;   // a line the log must hold, or null
    // Runs on the core after the read. Rows that expect a refusal pass Untouched here, the others
    // look at the stored fields.
    std::function<void(const CVeltranoUpdaterCore&)> check;
};

// Fixes the language and fills a core with known old contents before each read. A test can then
// tell three outcomes apart: new records, an emptied list, and a refused document that left the
// old records in place.
class ReaderTest : public testing::Test
{
protected:
    // 0x0411 is Japanese, so elements with lang="ja" match and those with lang="en" do not.
    // Without a fixed id the language rows would depend on the machine.
    void SetUp() override { VtUSeamSetLanguageID(0x0411); }
    // The override is process-wide state for the code under test, so it is put back to 0 and does
    // not carry the Japanese id into later tests.
    void TearDown() override { VtUSeamSetLanguageID(0); }

    // Reads xml with the chosen reader after a good earlier read (the sentinel).
    BOOL Read(CVeltranoUpdaterCore& core, bool newSoft, const std::string& xml)
    {
        // The same file name is used for each read, so a document replaces the one before it.
        std::wstring path = m_dir / L"list.xml";
        // EXPECT and not ASSERT, because a fatal assertion returns without a value and does not
        // compile in a function that returns BOOL.
        EXPECT_TRUE(vtutest::WriteBytes(path, xml));
        // Both arrays are brought to exactly one record whichever reader runs. This also shows
        // when a reader changes the list that belongs to the other one.
        core.m_arrUpdateInfo.RemoveAll();
        core.m_arrNewSoftInfo.RemoveAll();
        core.m_arrUpdateInfo.Add(Sentinel());
        core.m_arrNewSoftInfo.Add(Sentinel());
        // A licence address that none of the documents contains, so a refused or empty list that
        // overwrites it is noticed.
        core.m_strNewSoftLicense = L"https://example.com/previous.rtf";
        return newSoft ? core.CreateNewSoftInfoList(path.c_str()) : core.CreateUpdateInfoList(path.c_str());
    }

    vtutest::Scratch m_dir{L"reader"};
};

// Needs at least one record. After a refused read it returns the sentinel and not an item of the
// document, so the result of the read has to be judged as well.
const CUpdateInfo& First(const CVeltranoUpdaterCore& core)
{
    return core.m_arrUpdateInfo.GetAt(0);
}

// States the all-or-nothing rule for a refused document: both arrays and the licence are as Read
// prepared them. It is meaningful only after Read, which puts those values there.
void Untouched(const CVeltranoUpdaterCore& core)
{
    // Fatal, because the next line indexes the array. It leaves this function only, so the table
    // goes on with the next row.
    ASSERT_EQ(core.m_arrUpdateInfo.GetSize(), 1);
    EXPECT_EQ(core.m_arrUpdateInfo[0].GetId(), L"sentinel");
    ASSERT_EQ(core.m_arrNewSoftInfo.GetSize(), 1);
    EXPECT_EQ(core.m_arrNewSoftInfo[0].GetId(), L"sentinel");
    EXPECT_EQ(core.m_strNewSoftLicense, L"https://example.com/previous.rtf");
}

// Builds the documents for the limits, where one copy more or less decides the result. Zero copies
// give an empty string.
std::string Repeat(const std::string& s, int n)
{
    std::string out;
    for (int i = 0; i < n; ++i)
        out += s;
    return out;
}
}  // namespace

TEST_F(ReaderTest, DocumentTable)
{
    const std::string relations2 =
        "<category><item><id>B</id><version>2.0.0.0</version></item><item><id>C</id></item></category>";
    // Limits are tested on both sides: 500 items pass and 501 are refused, 8192 characters pass
    // and 8193 are refused. Nesting counts the root, so veltrano with 14 <a> and an <id> makes 16
    // levels and passes, while veltrano with 16 <a> makes 17 and fails. A broken limit refuses the
    // list as a whole, whereas a bad id, version or address merely empties that field.
    const std::vector<XmlCase> cases = {
        {"good item", false, UpdateList(Item(GoodFields())), TRUE, TRUE, nullptr,
         [](const CVeltranoUpdaterCore& c) {
             // A fatal assertion inside one of these functions ends that check and not the loop
             // over the table.
             ASSERT_EQ(c.m_arrUpdateInfo.GetSize(), 1);
             const CUpdateInfo& r = First(c);
             EXPECT_EQ(r.GetId(), L"Veltrano Manager");
             EXPECT_EQ(r.GetTitle(), L"Title");
             EXPECT_EQ(r.GetVersion(), L"6.3.10.5");
             EXPECT_EQ(r.GetLink(), L"https://example.com/a");
             EXPECT_EQ(r.GetDescription(), L"Desc");
             // 21 May 2014 9:30:00 read as UTC: 16211 days of 86400 seconds since 1970 are
             // 1400630400, plus 34200 seconds for 9:30.
             EXPECT_EQ(r.m_tmPubDate, 1400664600);
             EXPECT_EQ(r.GetLicense(), L"https://example.com/l.rtf");
             EXPECT_EQ(r.GetIss(), L"https://example.com/s.iss");
             EXPECT_EQ(r.GetModule(), L"https://example.com/setup.exe");
             EXPECT_EQ(r.m_llSize, 100);
             EXPECT_EQ(r.m_llInstallSize, 200);
             EXPECT_EQ(r.GetExclude(), L"5.1");
             EXPECT_EQ(r.GetOnlineUpdateVersion(), L"1.0.0.0");
             // The version element has no targetMinVersion attribute, which stays different from
             // an empty one: that is stored as -1.-1.-1.-1.
             EXPECT_EQ(r.GetTargetMinVersion(), L"");
             EXPECT_EQ(r.GetRelationTo(), nullptr);   // no category: no lists at all
             EXPECT_EQ(r.GetRelationBy(), nullptr);
             EXPECT_TRUE(IsUpdateInfoComplete(r));
         }},
        {"language title wins over the default", false,
         UpdateList(Item("<title>Default</title><title lang=\"ja\">Japanese</title>")), TRUE, TRUE, nullptr,
         [](const CVeltranoUpdaterCore& c) { EXPECT_EQ(First(c).GetTitle(), L"Japanese"); }},
        {"another language leaves the default", false,
         UpdateList(Item("<title>Default</title><title lang=\"en\">English</title>")), TRUE, TRUE, nullptr,
         [](const CVeltranoUpdaterCore& c) { EXPECT_EQ(First(c).GetTitle(), L"Default"); }},
        {"first default title with text", false,
         UpdateList(Item("<title></title><title>One</title><title>Two</title>")), TRUE, TRUE, nullptr,
         [](const CVeltranoUpdaterCore& c) { EXPECT_EQ(First(c).GetTitle(), L"One"); }},
        {"title with another attribute is skipped", false, UpdateList(Item("<title kind=\"x\">Skipped</title>")),
         TRUE, TRUE, nullptr, [](const CVeltranoUpdaterCore& c) { EXPECT_EQ(First(c).GetTitle(), L""); }},
        {"title split by a comment keeps the last text", false,
         UpdateList(Item("<title>A<!-- note -->B</title>")), TRUE, TRUE, nullptr,
         [](const CVeltranoUpdaterCore& c) { EXPECT_EQ(First(c).GetTitle(), L"B"); }},
        {"language module wins with its sizes", false,
         UpdateList(Item("<module size=\"100\" installSize=\"1\">https://e.com/def.exe</module>"
                         "<module lang=\"ja\" size=\"200\">https://e.com/ja.exe</module>")),
         TRUE, TRUE, nullptr,
         [](const CVeltranoUpdaterCore& c) {
             // The Japanese module replaces the address and the size of the default one. It gives
             // no installSize, so the 1 from the default module stays.
             EXPECT_EQ(First(c).GetModule(), L"https://e.com/ja.exe");
             EXPECT_EQ(First(c).m_llSize, 200);
             EXPECT_EQ(First(c).m_llInstallSize, 1);
         }},
        {"default module without a matching language", false,
         UpdateList(Item("<module size=\"100\">https://e.com/def.exe</module>"
                         "<module lang=\"en\" size=\"200\">https://e.com/en.exe</module>")),
         TRUE, TRUE, nullptr,
         [](const CVeltranoUpdaterCore& c) {
             // The English module comes later but does not match, so neither its address nor its
             // size of 200 may replace the default values.
             EXPECT_EQ(First(c).GetModule(), L"https://e.com/def.exe");
             EXPECT_EQ(First(c).m_llSize, 100);
         }},
        {"module sizes: not a number, inherited", false,
         UpdateList(Item("<module lang=\"en\" installSize=\"300\">https://e.com/en.exe</module>"
                         "<module size=\"abc\">https://e.com/def.exe</module>") +
                    Item("<module size=\"-5\" installSize=\"+7\">https://e.com/x.exe</module>")),
         TRUE, TRUE, nullptr,
         [](const CVeltranoUpdaterCore& c) {
             ASSERT_EQ(c.m_arrUpdateInfo.GetSize(), 2);
             // Text that is not a number is stored as -1 and does not refuse the list.
             EXPECT_EQ(First(c).m_llSize, -1);
             // The default module has no installSize, so it takes the 300 read from the English
             // module before it, although that module's address is not used. Sizes carry over from
             // module to module within an item.
             EXPECT_EQ(First(c).m_llInstallSize, 300);
             // A sign makes a size invalid, plus as well as minus: both -5 and +7 end as -1.
             EXPECT_EQ(c.m_arrUpdateInfo[1].m_llSize, -1);
             EXPECT_EQ(c.m_arrUpdateInfo[1].m_llInstallSize, -1);
         }},
        {"module without attributes is skipped", false, UpdateList(Item("<module>https://e.com/a.exe</module>")),
         TRUE, TRUE, nullptr, [](const CVeltranoUpdaterCore& c) { EXPECT_EQ(First(c).GetModule(), L""); }},
        {"updater versions of items", false,
         UpdateList(Item("", "") + Item("", " onlineUpdateVersion=\"\"") +
                    Item("", " other=\"1\" onlineUpdateVersion=\"2.0.10.9\"") +
                    Item("", " onlineUpdateVersion=\"-1.-1.-1.-1\"")),
         TRUE, TRUE, nullptr,
         [](const CVeltranoUpdaterCore& c) {
             ASSERT_EQ(c.m_arrUpdateInfo.GetSize(), 4);
             // An item without the attribute gets this fixed version.
             EXPECT_EQ(c.m_arrUpdateInfo[0].GetOnlineUpdateVersion(), L"1.0.10.0");
             // An attribute that is present but empty becomes -1.-1.-1.-1, which CheckVersion
             // treats as not comparable. Absent and empty must therefore not be merged.
             EXPECT_EQ(c.m_arrUpdateInfo[1].GetOnlineUpdateVersion(), L"-1.-1.-1.-1");
             // The attribute is found by name, also behind another one.
             EXPECT_EQ(c.m_arrUpdateInfo[2].GetOnlineUpdateVersion(), L"2.0.10.9");
             EXPECT_EQ(c.m_arrUpdateInfo[3].GetOnlineUpdateVersion(), L"-1.-1.-1.-1");
         }},
        {"target minimum versions and invalid versions", false,
         UpdateList(Item("<version targetMinVersion=\"\">1.0.0.0</version>") +
                    Item("<version>1.0.0.0</version>") +
                    Item("<version targetMinVersion=\"6.0.0.0\">1.0.0</version>")),
         TRUE, TRUE, nullptr,
         [](const CVeltranoUpdaterCore& c) {
             ASSERT_EQ(c.m_arrUpdateInfo.GetSize(), 3);
             // An empty attribute is stored as -1.-1.-1.-1; the next item has no attribute and
             // keeps an empty string.
             EXPECT_EQ(c.m_arrUpdateInfo[0].GetTargetMinVersion(), L"-1.-1.-1.-1");
             EXPECT_EQ(c.m_arrUpdateInfo[0].GetVersion(), L"1.0.0.0");
             EXPECT_EQ(c.m_arrUpdateInfo[1].GetTargetMinVersion(), L"");
             // The attribute is kept although the text of the same element, 1.0.0 with three
             // parts, is not a valid version and is dropped.
             EXPECT_EQ(c.m_arrUpdateInfo[2].GetTargetMinVersion(), L"6.0.0.0");
             EXPECT_EQ(c.m_arrUpdateInfo[2].GetVersion(), L"");
         }},
        {"relation entries repeat the holder before them", false,
         UpdateList(Item("<id>A</id>" + relations2) + Item("<id>D</id><category><item></item></category>")), TRUE,
         TRUE, nullptr,
         [](const CVeltranoUpdaterCore& c) {
             ASSERT_EQ(c.m_arrUpdateInfo.GetSize(), 2);
             // The pointer is borrowed from the record, so it is not released here.
             CRelationList* l = First(c).GetRelationTo();
             ASSERT_NE(l, nullptr);
             ASSERT_EQ(l->GetSize(), 2);
             EXPECT_EQ(l->GetAt(0).strId, L"B");
             EXPECT_EQ(l->GetAt(1).strId, L"C");
             // C has no version element and repeats the one of B, because the values being
             // collected are not reset between entries.
             EXPECT_EQ(l->GetAt(1).strVersion, L"2.0.0.0");
             EXPECT_EQ(First(c).GetId(), L"A");   // the relation ids do not touch the item's
             // The category of D holds one empty entry, which still adds a relation.
             CRelationList* l2 = c.m_arrUpdateInfo[1].GetRelationTo();
             ASSERT_NE(l2, nullptr);
             ASSERT_EQ(l2->GetSize(), 1);
             EXPECT_EQ(l2->GetAt(0).strId, L"C");   // also across items
         }},
        {"empty elements close themselves", false,
         UpdateList(Item("<title/><link lang=\"ja\"/><link>https://e.com/l</link><description>D</description>")),
         TRUE, TRUE, nullptr,
         [](const CVeltranoUpdaterCore& c) {
             EXPECT_EQ(First(c).GetTitle(), L"");
             // The empty Japanese link matches the language but has no text, so it must not block
             // the default link behind it.
             EXPECT_EQ(First(c).GetLink(), L"https://e.com/l");
             // A self-closing element sends no end tag of its own. If the reader did not close it,
             // the description after it would be assigned wrongly.
             EXPECT_EQ(First(c).GetDescription(), L"D");
         }},
        {"namespace prefixes and unknown elements", false,
         UpdateList("<v:item xmlns:v=\"urn:x\"><v:id>N</v:id><title><b>Bold</b></title><extra>x</extra></v:item>"),
         TRUE, TRUE, nullptr,
         [](const CVeltranoUpdaterCore& c) {
             // Elements are matched by their local name, so the prefix v does not matter.
             EXPECT_EQ(First(c).GetId(), L"N");
             // The text inside the unknown <b> still counts for the title around it.
             EXPECT_EQ(First(c).GetTitle(), L"Bold");
         }},
        {"another declared encoding over UTF-8 bytes", false,
         "<?xml version=\"1.0\" encoding=\"UTF-16\"?><veltrano>" + Item("<title>\xE6\x97\xA5\xE6\x9C\xAC</title>") +
             "</veltrano>",
         TRUE, TRUE, nullptr, [](const CVeltranoUpdaterCore& c) { EXPECT_EQ(First(c).GetTitle(), L"\x65E5\x672C"); }},
        // Wine's reader departs here: a declared encoding name it does not know fails the
        // read although UTF-8 is given as binding (WC_E_ENCNAME); the list is refused.
        {"Wine: an encoding name the reader does not know", false,
         "<?xml version=\"1.0\" encoding=\"Shift_JIS\"?><veltrano>" + Item("<title>\xE6\x97\xA5</title>") +
             "</veltrano>",
         FALSE, FALSE, "pReader->Read failed", Untouched},
        {"bad date rejects the list", false, UpdateList(Item("<gmt_delDate>2014/13/1 0:0:0</gmt_delDate>")), FALSE,
         TRUE, "Error:CVeltranoUpdaterApp::CreateUpdateInfoList: Date format is failed.", Untouched},
        {"signed date field", false, UpdateList(Item("<gmt_pubDate>+2014/1/1 0:0:0</gmt_pubDate>")), FALSE, TRUE,
         "Date format is failed.", Untouched},
        {"first element not veltrano", false, std::string(kHead) + "<html><veltrano/></html>", FALSE, FALSE, nullptr,
         Untouched},
        {"not well-formed", false, UpdateList(Item("<title>x</titl>")), FALSE, TRUE,
         "Error::CVeltranoUpdaterApp::CreateUpdateInfoList:pReader->Read failed", Untouched},
        {"document type declaration", false,
         std::string(kHead) + "<!DOCTYPE veltrano [<!ENTITY e \"x\">]><veltrano>" + Item("<title>&e;</title>") +
             "</veltrano>",
         FALSE, FALSE, "pReader->Read failed", Untouched},
        // Wine's reader departs from a conforming one on these inputs: it ends the process
        // on a failed assertion (the first two) or reports text nodes without end (the
        // third); the reader refuses them as not well-formed before or while reading.
        {"Wine: a zero byte after the declaration's name", false,
         std::string("<?xml\0version=\"1.0\"?>", 21) + "<veltrano/>", FALSE, FALSE, "pReader->Read failed", Untouched},
        {"Wine: input ending right after the declaration", false, "<?xml version=\"1.0\"?>", FALSE, FALSE,
         "pReader->Read failed", Untouched},
        {"Wine: input ending inside a text", false, "<veltrano><item><title>Tit", FALSE, TRUE,
         "pReader->Read failed", Untouched},
        {"a document without any element", false, std::string(kHead) + "<!-- nothing -->", FALSE, FALSE,
         "pReader->Read failed", Untouched},
        {"id checks", false,
         UpdateList(Item("<id>a,b</id>") + Item("<id>a\\b</id>") + Item("<id>a\tb</id>") +
                    Item("<id>" + std::string(129, 'i') + "</id>") + Item("<id>" + std::string(128, 'i') + "</id>")),
         TRUE, TRUE, "Warning:CVeltranoUpdaterApp::CreateUpdateInfoList: item 1",
         [](const CVeltranoUpdaterCore& c) {
             // A bad id does not drop the item: all five remain, four of them with an empty id.
             ASSERT_EQ(c.m_arrUpdateInfo.GetSize(), 5);
             // In order: a comma, a backslash, a tab, and 129 characters, one over the limit.
             for (int i = 0; i < 4; ++i)
                 EXPECT_EQ(c.m_arrUpdateInfo[i].GetId(), L"") << i;
             EXPECT_EQ(c.m_arrUpdateInfo[4].GetId().GetLength(), 128);
         }},
        {"address checks", false,
         UpdateList(Item("<link>ftp://e.com/a</link><module size=\"1\">http:///setup.exe</module>"
                         "<license>http://e.com/l.rtf</license><iss>http://e.com/s.iss</iss>") +
                    Item("<link>https://e.com/a b</link><module size=\"1\">setup.exe</module>"
                         "<license>https://e.com/l.rtf</license><iss>https://e.com/s.iss</iss>") +
                    Item("<link>https://e.com/" + std::string(2034, 'x') + "</link>"
                         "<module size=\"1\">HTTP://user@e.com:8080/setup.exe</module>") +
                    Item("<link>https://e.com/" + std::string(2035, 'x') + "</link>")),
         TRUE, TRUE, "link is not valid",
         [](const CVeltranoUpdaterCore& c) {
             ASSERT_EQ(c.m_arrUpdateInfo.GetSize(), 4);
             const CUpdateInfo& a = c.m_arrUpdateInfo[0];
             // ftp is not an accepted scheme.
             EXPECT_EQ(a.GetLink(), L"");
             // Three slashes leave the host empty, which is refused although the scheme is right.
             EXPECT_EQ(a.GetModule(), L"");
             // http is enough for a link or a module, but not for the licence and the iss.
             EXPECT_EQ(a.GetLicense(), L"");
             EXPECT_EQ(a.GetIss(), L"");
             const CUpdateInfo& b = c.m_arrUpdateInfo[1];
             // The space makes the link invalid. The module of this item fails because it has no
             // scheme.
             EXPECT_EQ(b.GetLink(), L"");
             EXPECT_EQ(b.GetModule(), L"");
             EXPECT_EQ(b.GetLicense(), L"https://e.com/l.rtf");
             EXPECT_EQ(b.GetIss(), L"https://e.com/s.iss");
             EXPECT_EQ(c.m_arrUpdateInfo[2].GetLink().GetLength(), 2048);
             // An upper-case scheme, a user name and a port are accepted, and the address is
             // stored as written.
             EXPECT_EQ(c.m_arrUpdateInfo[2].GetModule(), L"HTTP://user@e.com:8080/setup.exe");
             EXPECT_EQ(c.m_arrUpdateInfo[3].GetLink(), L"");
         }},
        {"items bound", false, UpdateList(Repeat(Item(), 501)), FALSE, TRUE, "more than 500 items", Untouched},
        {"items at the bound", false, UpdateList(Repeat(Item(), 500)), TRUE, TRUE, nullptr,
         [](const CVeltranoUpdaterCore& c) { EXPECT_EQ(c.m_arrUpdateInfo.GetSize(), 500); }},
        {"relation bound", false,
         UpdateList(Item("<category>" + Repeat("<item><id>B</id><version>1.0.0.0</version></item>", 101) +
                         "</category>")),
         FALSE, TRUE, "more than 100 relation entries", Untouched},
        {"nesting bound", false, UpdateList(Repeat("<a>", 16) + Repeat("</a>", 16)), FALSE, TRUE,
         "nested deeper than 16 levels", Untouched},
        {"nesting at the bound", false, UpdateList(Repeat("<a>", 14) + "<id>x</id>" + Repeat("</a>", 14)), TRUE, TRUE,
         nullptr, [](const CVeltranoUpdaterCore& c) { EXPECT_EQ(c.m_arrUpdateInfo.GetSize(), 0); }},
        {"text bound", false, UpdateList(Item("<title>" + std::string(8193, 't') + "</title>")), FALSE, TRUE,
         "longer than 8192 characters", Untouched},
        {"text at the bound", false, UpdateList(Item("<description>" + std::string(8192, 't') + "</description>")),
         TRUE, TRUE, nullptr,
         [](const CVeltranoUpdaterCore& c) { EXPECT_EQ(First(c).GetDescription().GetLength(), 8192); }},
        {"attribute bound", false, UpdateList(Item("", " onlineUpdateVersion=\"" + std::string(8193, '1') + "\"")),
         FALSE, TRUE, "longer than 8192 characters", Untouched},
        // New-software list
        {"new software with licence", true,
         NewSoftList(ReturnInfo("OK01-0001") + Item(GoodFields("Famiro for Veltrano") +
                                                   "<instchkkey>K</instchkkey><instchkpath>P</instchkpath>") +
                     "<license>https://e.com/all.rtf</license><license lang=\"ja\">https://e.com/ja.rtf</license>"),
         TRUE, TRUE, nullptr,
         [](const CVeltranoUpdaterCore& c) {
             ASSERT_EQ(c.m_arrNewSoftInfo.GetSize(), 1);
             const CUpdateInfo& r = c.m_arrNewSoftInfo[0];
             EXPECT_EQ(r.GetLicense(), L"");   // the list's licence is not the item's
             EXPECT_EQ(r.GetInstChkKey(), L"K");
             EXPECT_EQ(r.GetInstChkPath(), L"P");
             // The list licence follows the language as titles do: the Japanese one wins over the
             // default before it.
             EXPECT_EQ(c.m_strNewSoftLicense, L"https://e.com/ja.rtf");
             // The new-software reader leaves the update list alone.
             EXPECT_EQ(c.m_arrUpdateInfo[0].GetId(), L"sentinel");
         }},
        {"template products keep their argument template", true,
         NewSoftList(ReturnInfo("OK01-0001") + Item("<id>Veltrano Receipt</id><iss>/D=%s /S</iss>") +
                     Item("<id>Famiro for Veltrano</id><iss>/D=%s /S</iss>") + "<license>https://e.com/l</license>"),
         TRUE, TRUE, "iss is not valid",
         [](const CVeltranoUpdaterCore& c) {
             ASSERT_EQ(c.m_arrNewSoftInfo.GetSize(), 2);
             // The slash text is no address, but this product id keeps it. The same text under the
             // other id is dropped with a warning, and that item stays.
             EXPECT_EQ(c.m_arrNewSoftInfo[0].GetIss(), L"/D=%s /S");
             EXPECT_EQ(c.m_arrNewSoftInfo[1].GetIss(), L"");
         }},
        {"no new software, also after items", true,
         NewSoftList(Item(GoodFields()) + ReturnInfo("OK01-0002") + "<broken"), TRUE, TRUE,
         "CVeltranoUpdaterApp::CreateNewSoftInfoList:List is empty.",
         [](const CVeltranoUpdaterCore& c) {
             // The code OK01-0002 ends the read with success, so the broken tag behind it is never
             // reached. The item read before it is dropped, and the sentinel is gone as well: an
             // empty answer replaces the old list, unlike a refusal.
             EXPECT_EQ(c.m_arrNewSoftInfo.GetSize(), 0);
             // The licence is not replaced by an empty answer.
             EXPECT_EQ(c.m_strNewSoftLicense, L"https://example.com/previous.rtf");
         }},
        {"return text NG", true, NewSoftList(ReturnInfo("OK01-0001", "NG")), FALSE, TRUE,
         "Error:CVeltranoUpdaterApp::CreateNewSoftInfoList:Xml error strReturnInfo is NG", Untouched},
        {"unknown return code", true, NewSoftList(ReturnInfo("NG01-0009")), FALSE, TRUE,
         "Error:CVeltranoUpdaterApp::CreateNewSoftInfoList:Xml error returnCode is NG01-0009", Untouched},
        {"items without licence", true, NewSoftList(ReturnInfo("OK01-0001") + Item(GoodFields("X", false))), FALSE, TRUE,
         "Error:CVeltranoUpdaterApp::CreateNewSoftInfoList: License is empty.", Untouched},
        {"licence over http", true,
         NewSoftList(ReturnInfo("OK01-0001") + Item(GoodFields("X", false)) + "<license>http://e.com/l.rtf</license>"), FALSE,
         TRUE, "License is empty.", Untouched},
        {"no return_info", true, NewSoftList(Item(GoodFields()) + "<license>https://e.com/l</license>"), FALSE, TRUE,
         "Error:CVeltranoUpdaterApp::CreateNewSoftInfoList:Xml error strReturnInfo is ", Untouched},
        {"return_info in the update list is just another element", false,
         UpdateList(ReturnInfo("OK01-0002") + Item(GoodFields())), TRUE, TRUE, nullptr,
         [](const CVeltranoUpdaterCore& c) { EXPECT_EQ(c.m_arrUpdateInfo.GetSize(), 1); }},
    };

    // Each row gets a new log and a new core, so rows do not depend on their order and a log line
    // cannot come from an earlier row.
    for (const XmlCase& xc : cases) {
        // Names the row in any failure below, including those inside the check functions.
        SCOPED_TRACE(xc.name);
        vtutest::LogCapture log;
        CVeltranoUpdaterCore core;
        BOOL ok = Read(core, xc.newSoft, xc.xml);
        EXPECT_EQ(ok, xc.result) << log.Text();
        // The readers have separate root flags; the one of the reader that ran is compared.
        EXPECT_EQ(xc.newSoft ? core.m_bNewSoftListRoot : core.m_bUpdateListRoot, xc.root);
        // Null means that nothing is expected of the log, not that it must be empty.
        if (xc.logLine) {
            EXPECT_TRUE(log.Contains(xc.logLine)) << log.Text();
        }
        if (xc.check)
            xc.check(core);
    }
}

TEST_F(ReaderTest, FilesThatCannotBeReadChangeNothing)
{
    // Log and core serve the whole test, so each step starts from the records that the step before
    // it left.
    vtutest::LogCapture log;
    CVeltranoUpdaterCore core;
    core.m_arrUpdateInfo.Add(Sentinel());
    EXPECT_FALSE(core.CreateUpdateInfoList((m_dir / L"missing.xml").c_str()));
    EXPECT_FALSE(core.m_bUpdateListRoot);
    EXPECT_TRUE(log.Contains("Error::CVeltranoUpdaterApp::CreateUpdateInfoList:[FileStream::OpenFile] failed"));
    EXPECT_EQ(core.m_arrUpdateInfo.GetSize(), 1);

    // Over 4 MiB: not parsed at all, so the root flag stays clear.
    std::string big = UpdateList(Item(GoodFields()) + "<!--" + std::string(UPD_LIST_MAX_BYTES, ' ') + "-->");
    // The padding inside the XML comment alone is as long as the limit of 4 MiB, so the rest of
    // the document takes it over. Apart from its size the list is good, which leaves the size as
    // the reason for the refusal.
    ASSERT_TRUE(vtutest::WriteBytes(m_dir / L"big.xml", big));
    EXPECT_FALSE(core.CreateUpdateInfoList((m_dir / L"big.xml").c_str()));
    EXPECT_FALSE(core.m_bUpdateListRoot);
    EXPECT_TRUE(log.Contains("larger than 4194304 bytes"));
    EXPECT_EQ(core.m_arrUpdateInfo[0].GetId(), L"sentinel");

    // A failure after a good read keeps the good records.
    ASSERT_TRUE(vtutest::WriteBytes(m_dir / L"good.xml", UpdateList(Item(GoodFields()))));
    // This read replaces the sentinel and sets the root flag, so the next step can show what a
    // failure does to both.
    ASSERT_TRUE(core.CreateUpdateInfoList((m_dir / L"good.xml").c_str()));
    ASSERT_TRUE(vtutest::WriteBytes(m_dir / L"bad.xml", std::string(kHead) + "<list/>"));
    EXPECT_FALSE(core.CreateUpdateInfoList((m_dir / L"bad.xml").c_str()));
    // The flag describes the latest read and is cleared by this one, while the records still come
    // from the earlier good read.
    EXPECT_FALSE(core.m_bUpdateListRoot);
    ASSERT_EQ(core.m_arrUpdateInfo.GetSize(), 1);
    EXPECT_EQ(core.m_arrUpdateInfo[0].GetId(), L"Veltrano Manager");
}

// Counts the references of one stream by hand and uses a file of ten bytes, each the digit of its
// own offset, so the bytes read show the position. The steps build on each other: reference count
// and file position carry over from one to the next.
TEST(FileStreamTest, InterfaceReferencesAndSeeks)
{
    vtutest::Scratch dir(L"stream");
    std::wstring path = dir / L"s.bin";
    ASSERT_TRUE(vtutest::WriteBytes(path, "0123456789"));

    // Starts as a non-null value, so the test sees that a failed open sets the pointer to null.
    IStream* missing = reinterpret_cast<IStream*>(1);
    EXPECT_EQ(FileStream::OpenFile((dir / L"none.bin").c_str(), &missing), HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND));
    EXPECT_EQ(missing, nullptr);

    IStream* s = nullptr;
    ASSERT_EQ(FileStream::OpenFile(path.c_str(), &s), S_OK);
    ISequentialStream* seq = nullptr;
    IUnknown* unk = nullptr;
    IStream* again = nullptr;
    // Each successful query adds a reference: one from OpenFile and three from here make 4, so the
    // AddRef below returns 5 and the Release after it 4.
    ASSERT_EQ(s->QueryInterface(__uuidof(ISequentialStream), reinterpret_cast<void**>(&seq)), S_OK);
    ASSERT_EQ(s->QueryInterface(__uuidof(IUnknown), reinterpret_cast<void**>(&unk)), S_OK);
    ASSERT_EQ(s->QueryInterface(__uuidof(IStream), reinterpret_cast<void**>(&again)), S_OK);
    void* other = reinterpret_cast<void*>(1);
    // An unsupported interface must also clear the output pointer, which was set to a non-null
    // value first.
    EXPECT_EQ(s->QueryInterface(__uuidof(IPersist), &other), E_NOINTERFACE);
    EXPECT_EQ(other, nullptr);
    EXPECT_EQ(s->AddRef(), 5u);
    EXPECT_EQ(s->Release(), 4u);
    // Takes the count from 4 back to the one reference held by s, so that the last Release of the
    // test can return 0.
    seq->Release();
    unk->Release();
    again->Release();

    // Others may read the file too, but not write it.
    HANDLE reader = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    EXPECT_NE(reader, INVALID_HANDLE_VALUE);
    CloseHandle(reader);
    // The write handle itself shares reading and writing, so a sharing conflict can only come from
    // the share mode of the stream's handle.
    HANDLE writer = CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                OPEN_EXISTING, 0, nullptr);
    EXPECT_EQ(writer, INVALID_HANDLE_VALUE);

    char buf[4] = {};
    ULONG got = 0;
    // Leaves the position at 3. The seeks below begin with an absolute one and do not depend on
    // it.
    EXPECT_EQ(s->Read(buf, 3, &got), S_OK);
    EXPECT_EQ(got, 3u);
    EXPECT_EQ(std::string(buf, 3), "012");
    // The 7 shows that a refused write also reports zero bytes written.
    ULONG written = 7;
    EXPECT_TRUE(FAILED(s->Write("x", 1, &written)));
    EXPECT_EQ(written, 0u);

    struct SeekRow
    {
        LONGLONG move;
        DWORD origin;
        HRESULT hr;
        ULONGLONG position;
    };
    // The rows run in this order on one stream: to 2, then 3 further to 5, then one back from the
    // end of ten bytes to 9. The unknown origin 7 fails and leaves the output at 99.
    const SeekRow seeks[] = {
        {2, STREAM_SEEK_SET, S_OK, 2},
        {3, STREAM_SEEK_CUR, S_OK, 5},
        {-1, STREAM_SEEK_END, S_OK, 9},
        {0, 7, STG_E_INVALIDFUNCTION, 99},
    };
    for (const SeekRow& r : seeks) {
        LARGE_INTEGER move;
        move.QuadPart = r.move;
        ULARGE_INTEGER pos;
        // A value that no successful row expects, so an output that was not written is recognised.
        pos.QuadPart = 99;
        EXPECT_EQ(s->Seek(move, r.origin, &pos), r.hr) << r.origin;
        EXPECT_EQ(pos.QuadPart, r.position) << r.origin;
    }
    // Four bytes are asked for at position 9 and one is left; the short read still returns S_OK.
    // It also shows that the failed seek did not move the position.
    EXPECT_EQ(s->Read(buf, 4, &got), S_OK);
    // The length comes from got because the buffer still holds bytes of the first read behind the
    // 9.
    EXPECT_EQ(std::string(buf, got), "9");

    STATSTG st;
    // The pattern makes sure that the values below were written by Stat and were not zero
    // beforehand.
    memset(&st, 0x55, sizeof(st));
    ASSERT_EQ(s->Stat(&st, STATFLAG_DEFAULT), S_OK);
    EXPECT_EQ(st.cbSize.QuadPart, 10u);
    // No name is returned even though STATFLAG_DEFAULT asks for one, so the caller has no string
    // to free.
    EXPECT_EQ(st.pwcsName, nullptr);
    EXPECT_EQ(st.type, 0u);

    ULARGE_INTEGER size = {};
    LARGE_INTEGER zero = {};
    // The stream is for reading and seeking; these operations report that they are not
    // implemented. CopyTo does so even with null arguments.
    EXPECT_EQ(s->SetSize(size), E_NOTIMPL);
    EXPECT_EQ(s->CopyTo(nullptr, size, nullptr, nullptr), E_NOTIMPL);
    EXPECT_EQ(s->Commit(0), E_NOTIMPL);
    EXPECT_EQ(s->Revert(), E_NOTIMPL);
    EXPECT_EQ(s->LockRegion(size, size, 0), E_NOTIMPL);
    EXPECT_EQ(s->UnlockRegion(size, size, 0), E_NOTIMPL);
    IStream* clone = nullptr;
    EXPECT_EQ(s->Clone(&clone), E_NOTIMPL);
    (void)zero;
    EXPECT_EQ(s->Release(), 0u);
    // The handle is closed with the last reference: the file can be written now.
    writer = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    // The open asks for write access with share mode 0, which fails while another handle on the
    // file is open.
    EXPECT_NE(writer, INVALID_HANDLE_VALUE);
    CloseHandle(writer);
}

// Damages good lists at random and checks two rules: a refused document leaves the old record in
// place, and an accepted one holds nothing but fields that pass StoredFieldsPass. Whether a given
// document is accepted is not predicted.
TEST_F(ReaderTest, MutatedListsNeverBreakTheLists)
{
    // The seeds contain relations, a Japanese title and several products, so that mutations reach
    // those parts of the reader.
    const std::string goodUpdate = UpdateList(
        Item(GoodFields("A") + "<category><item><id>B</id><version>1.0.0.0</version></item></category>") +
        Item(GoodFields("B") + "<title lang=\"ja\">\xE6\x97\xA5</title>") + Item(GoodFields("Veltrano Online Update")));
    // The receipt item has an argument template in iss, which brings the exemption in
    // StoredFieldsPass into play.
    const std::string goodNewSoft =
        NewSoftList(ReturnInfo("OK01-0001") + Item(GoodFields("Famiro for Veltrano")) +
                    Item(GoodFields("Veltrano Receipt") + "<iss>/D=%s</iss>") + "<license>https://e.com/l.rtf</license>");
    // Inserted at arbitrary places, these break the nesting, open relations where none belong, or
    // put a document type in the middle.
    const char* const tags[] = {"<item>", "</item>", "<category>", "</category>", "<id>", "</id>", "<title lang=\"ja\">",
                                "<version>", "<module size=\"1\">", "</veltrano>", "<veltrano>", "<!DOCTYPE x>"};
    const LONG liveBefore = CRelationList::GetLiveCount();
    // The seed is fixed, so the same build gets the same documents in each run and the index in a
    // failure message is enough to find one again.
    std::mt19937 rng(20261216u);
    vtutest::LogCapture log(false);
    int accepted = 0, rejected = 0;
    for (int i = 0; i < 3000; ++i) {
        // Even rounds go to the update list and odd ones to the new-software list, 1500 each.
        const bool newSoft = (i % 2) == 1;
        std::string doc = newSoft ? goodNewSoft : goodUpdate;
        int mutations = 1 + static_cast<int>(rng() % 3);
        // A cut at position 0 leaves an empty document. The loop must stop then, because the
        // positions are taken modulo its size.
        for (int m = 0; m < mutations && !doc.empty(); ++m) {
            size_t at = rng() % doc.size();
            switch (rng() % 5) {
            case 0:   // flip a byte
                // A single bit changes: with bit 0, '<' (0x3C) becomes '='. The result may also be
                // a zero byte or invalid UTF-8.
                doc[at] = static_cast<char>(doc[at] ^ (1u << (rng() % 8)));
                break;
            case 1:   // cut the document
                doc.resize(at);
                break;
            case 2: {   // duplicate a tag
                const char* tag = tags[rng() % (sizeof(tags) / sizeof(tags[0]))];
                doc.insert(at, tag);
                break;
            }
            case 3: {   // drop a tag
                // Looks for the next complete tag at or behind the position. If there is none,
                // npos is passed on to close and the document stays as it is.
                size_t open = doc.find('<', at);
                size_t close = open == std::string::npos ? open : doc.find('>', open);
                if (close != std::string::npos)
                    doc.erase(open, close - open + 1);
                break;
            }
            default:   // copy a piece elsewhere
                // The piece has 0 to 63 bytes and is shortened at the end of the document. It may
                // start or land inside a tag.
                doc.insert(rng() % doc.size(), doc.substr(at, rng() % 64));
                break;
            }
        }
        // Lives for one round, so its records and their relation lists are released before the
        // live count is compared at the end.
        CVeltranoUpdaterCore core;
        BOOL ok = Read(core, newSoft, doc);
        const CUpdateInfoArray& list = newSoft ? core.m_arrNewSoftInfo : core.m_arrUpdateInfo;
        if (!ok) {
            ++rejected;
            // Fatal assertions end the test at the first broken rule, and the streamed index tells
            // which document caused it.
            ASSERT_EQ(list.GetSize(), 1) << i;
            ASSERT_EQ(list[0].GetId(), L"sentinel") << i;
            continue;
        }
        ++accepted;
        ASSERT_LE(list.GetSize(), UPD_LIST_MAX_ITEMS) << i;
        for (INT_PTR k = 0; k < list.GetSize(); ++k)
            ASSERT_TRUE(StoredFieldsPass(list[k], newSoft)) << i << " item " << k << "\n" << doc;
    }
    // Both counts must be above zero. Otherwise one branch of the loop would never have run and
    // the test would pass without checking it.
    EXPECT_GT(accepted, 0);
    EXPECT_GT(rejected, 0);
    // Relation lists are also created for documents that are refused later. The count must return
    // to its start, or a reference was lost on one of the paths.
    EXPECT_EQ(CRelationList::GetLiveCount(), liveBefore);
}
