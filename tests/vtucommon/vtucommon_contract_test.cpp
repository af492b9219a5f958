// What the updater and the settings program rely on from the family's common library.
#include <gtest/gtest.h>
#include <windows.h>
#include <map>
#include <string>
#include "VtUTestSupport.h"
#include "common/VtUCommon.h"
#include "common/VtUSeams.h"

using vtutest::RegFixture;

namespace {
// The string test writes its values here through the fixture and reads them back under
// HKEY_LOCAL_MACHINE.
const wchar_t kKey[] = L"SOFTWARE\\Qor\\VtUCommonTest";

HMODULE Library()
{
    // GetModuleHandleW neither loads the library nor adds a reference, so callers must not free
    // the result. It finds the library because this program imports from it and the loader has
    // mapped it before the tests start.
    return GetModuleHandleW(L"VtUCommon.dll");
}

VTU_REG_VALUE Value(const wchar_t* name)
{
    VTU_REG_VALUE v = {};
    v.pszValueName = name;
    v.dwType = REG_SZ;
    v.cbData = 1040;
    return v;
}
}  // namespace

// Ordinal -> resolved address of this program's imports from VtUCommon.dll.
std::map<int, const void*> ImportsByOrdinal()
{
    // Reads the import table of the running program straight from its mapped image. Offsets in the
    // headers are relative to the load address, so each is added to the base.
    std::map<int, const void*> out;
    const BYTE* base = reinterpret_cast<const BYTE*>(GetModuleHandleW(nullptr));
    auto dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(base);
    auto nt = reinterpret_cast<const IMAGE_NT_HEADERS*>(base + dos->e_lfanew);
    const IMAGE_DATA_DIRECTORY& dir = nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
    // The descriptor array carries no count; an entry whose Name is zero ends it.
    for (auto imp = reinterpret_cast<const IMAGE_IMPORT_DESCRIPTOR*>(base + dir.VirtualAddress); imp->Name; ++imp) {
        if (_stricmp(reinterpret_cast<const char*>(base + imp->Name), "VtUCommon.dll") != 0)
            continue;
        // Two parallel arrays describe the imports: the first keeps the ordinals as linked, while
        // the loader has overwritten the second with real addresses. They must advance together to
        // pair an ordinal with its address.
        auto names = reinterpret_cast<const IMAGE_THUNK_DATA*>(base + imp->OriginalFirstThunk);
        auto bound = reinterpret_cast<const IMAGE_THUNK_DATA*>(base + imp->FirstThunk);
        for (; names->u1.AddressOfData; ++names, ++bound)
            if (IMAGE_SNAP_BY_ORDINAL(names->u1.Ordinal))
                out[static_cast<int>(IMAGE_ORDINAL(names->u1.Ordinal))] =
                    reinterpret_cast<const void*>(bound->u1.Function);
    }
    return out;
}

// Compares the addresses this program was bound to with what GetProcAddress returns for the same
// numbers, then checks which names and numbers the library must not export.
TEST(VtUExports, EveryOrdinalAndWriteLogBind)
{
    // Calls made here, so that each is imported.
    const void* used[] = {
        reinterpret_cast<const void*>(&VtURegReadString), reinterpret_cast<const void*>(&VtULoadResourceModule),
        reinterpret_cast<const void*>(&VtUFindProcess), reinterpret_cast<const void*>(&VtUGetUILanguage),
        reinterpret_cast<const void*>(&VtUFileExists), reinterpret_cast<const void*>(&VtUMessageBox),
        reinterpret_cast<const void*>(&VtULoadString), reinterpret_cast<const void*>(&VtUGetSizeText),
        reinterpret_cast<const void*>(&VtUGetVersionDisplay), reinterpret_cast<const void*>(&VtUGetLanguageCode),
        reinterpret_cast<const void*>(&VtUIsVersionText), reinterpret_cast<const void*>(&VtUGetOSVersionText),
        reinterpret_cast<const void*>(&VtUCreateFonts), reinterpret_cast<const void*>(&VtUApplyFont),
        reinterpret_cast<const void*>(&VtUIniReadString), reinterpret_cast<const void*>(&VtUIniReadInt),
        reinterpret_cast<const void*>(&VtUIniWriteString), reinterpret_cast<const void*>(&VtUIniWriteInt),
        reinterpret_cast<const void*>(&VtUGetFamilyFolder), reinterpret_cast<const void*>(&VtUDeleteFile),
        reinterpret_cast<const void*>(&VtUGetHelpContext), reinterpret_cast<const void*>(&VtUGetTotalSizeText),
        reinterpret_cast<const void*>(&VtUBringToFront), reinterpret_cast<const void*>(&VtUIsFolderProduct),
        reinterpret_cast<const void*>(&VtUIsNumberText), reinterpret_cast<const void*>(&VtUGetHelpFilePath),
        reinterpret_cast<const void*>(&VtUCipher), reinterpret_cast<const void*>(&VtUGetMacAddressText),
        reinterpret_cast<const void*>(&VtUEncodeText), reinterpret_cast<const void*>(&VtUGetDeviceSerial),
    };
    // The pointers are read here as well as listed, so the imports are really used. An operation
    // dropped from the list could vanish from the import table and fail the check on its ordinal.
    for (const void* p : used)
        ASSERT_NE(p, nullptr);
    // There are 30 ordinals here and 30 functions above. A new operation has to be added to both
    // lists.
    const int ordinals[] = {1, 4, 5, 6, 7, 9, 10, 11, 12, 14, 15, 16, 17, 18, 19, 20,
                            21, 22, 23, 24, 25, 26, 27, 28, 29, 30, 32, 37, 38, 39};
    HMODULE h = Library();
    ASSERT_NE(h, nullptr);
    // The program imports every operation by its ordinal, and the library answers
    // GetProcAddress with the same function.
    std::map<int, const void*> imports = ImportsByOrdinal();
    for (int n : ordinals) {
        FARPROC p = GetProcAddress(h, MAKEINTRESOURCEA(n));
        ASSERT_NE(p, nullptr) << "ordinal " << n;
        // The count is checked before the lookup because operator[] would insert a null entry for
        // a missing ordinal and so change the size compared after the loop.
        ASSERT_EQ(imports.count(n), 1u) << "ordinal " << n;
        EXPECT_EQ(reinterpret_cast<const void*>(p), imports[n]) << "ordinal " << n;
    }
    // With the listed ordinals known to be present, equal sizes prove that the program imports no
    // further ordinal from the library.
    EXPECT_EQ(imports.size(), sizeof(ordinals) / sizeof(ordinals[0]));
    // The numbered operations have no names; WriteLog has one.
    EXPECT_EQ(GetProcAddress(h, "VtURegReadString"), nullptr);
    EXPECT_EQ(GetProcAddress(h, "VtUMessageBox"), nullptr);
    EXPECT_NE(GetProcAddress(h, "WriteLog"), nullptr);
    // Gaps in the numbering, and the number after the last one used, must resolve to nothing.
    for (int unused : {2, 3, 8, 13, 31, 33, 36, 40})
        EXPECT_EQ(GetProcAddress(h, MAKEINTRESOURCEA(unused)), nullptr) << "ordinal " << unused;
    // Through the bound pointer the operation works.
    auto isVersion = reinterpret_cast<BOOL(WINAPI*)(LPCWSTR)>(
        reinterpret_cast<void*>(GetProcAddress(h, MAKEINTRESOURCEA(15))));
    // Ordinal 15 must be the check for four-part versions, so a renumbering that kept the set of
    // ordinals intact would still show here.
    EXPECT_TRUE(isVersion(L"1.2.3.4"));
    EXPECT_FALSE(isVersion(L"1.2.3"));
}

// The longest text accepted is 259 characters, which with its terminator takes 260. At 260
// characters the read reports ERROR_MORE_DATA and leaves an empty string instead of a cut one.
TEST(VtURegistry, StringReadAlwaysTerminatesAndRefusesWhatDoesNotFit)
{
    RegFixture reg;
    reg.SetString(kKey, L"Len259", std::wstring(259, L'a'));
    reg.SetStringRaw(kKey, L"Len259Raw", std::wstring(259, L'b'));
    reg.SetString(kKey, L"Len260", std::wstring(260, L'c'));
    reg.SetStringRaw(kKey, L"Len260Raw", std::wstring(260, L'd'));
    reg.SetDword(kKey, L"Number", 7);
    // An empty value name addresses the default value of the key; its text has the 12 characters
    // expected in the last row.
    reg.SetString(kKey, L"", L"default text");
    struct Row
    {
        const wchar_t* key;
        const wchar_t* name;
        LONG result;
        size_t length;
    };
    const Row rows[] = {
        {kKey, L"Missing", ERROR_FILE_NOT_FOUND, 0},
        {L"SOFTWARE\\Qor\\NoSuchKey", L"Version", ERROR_FILE_NOT_FOUND, 0},
        {kKey, L"Len259", ERROR_SUCCESS, 259},
        {kKey, L"Len259Raw", ERROR_SUCCESS, 259},
        {kKey, L"Len260", ERROR_MORE_DATA, 0},
        {kKey, L"Len260Raw", ERROR_MORE_DATA, 0},
        {kKey, L"Number", ERROR_INVALID_DATATYPE, 0},
        {kKey, L"", ERROR_SUCCESS, 12},
    };
    for (const Row& r : rows) {
        VTU_REG_VALUE v = Value(r.name);
        // The buffer starts full of 'x' without a terminator. If a failed read left it alone,
        // wcsnlen would return VTU_REG_TEXT_CCH, so a length of 0 proves that the function itself
        // emptied the text.
        wmemset(v.szData, L'x', VTU_REG_TEXT_CCH);
        EXPECT_EQ(VtURegReadString(&v, HKEY_LOCAL_MACHINE, r.key), r.result) << r.name;
        EXPECT_EQ(wcsnlen(v.szData, VTU_REG_TEXT_CCH), r.length) << r.name;
    }
}

TEST(VtURegistry, ReadsTheNativeView)
{
    // A value written only to the 64-bit view is found.
    HKEY h = nullptr;
    // In a 32-bit process, SOFTWARE under HKEY_LOCAL_MACHINE is redirected to a separate view, so
    // the flag is needed to put the key into the 64-bit one. Creating it needs write access to the
    // machine hive.
    ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Qor\\VtUViewTest", 0, nullptr, 0,
                              KEY_ALL_ACCESS | KEY_WOW64_64KEY, nullptr, &h, nullptr),
              ERROR_SUCCESS);
    // The size is in bytes and includes the terminator: 7 characters and a null, 2 bytes each,
    // make 16.
    RegSetValueExW(h, L"Version", 0, REG_SZ, reinterpret_cast<const BYTE*>(L"1.0.0.0"), 16);
    RegCloseKey(h);
    VTU_REG_VALUE v = Value(L"Version");
    EXPECT_EQ(VtURegReadString(&v, HKEY_LOCAL_MACHINE, L"SOFTWARE\\Qor\\VtUViewTest"), ERROR_SUCCESS);
    EXPECT_STREQ(v.szData, L"1.0.0.0");
    // The deletion must name the same view as the creation, or a 32-bit process would look in the
    // redirected view and leave this key behind.
    RegDeleteKeyExW(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Qor\\VtUViewTest", KEY_WOW64_64KEY, 0);
}

TEST(VtUTexts, VersionAndNumberChecks)
{
    struct Row
    {
        const wchar_t* text;
        BOOL version;
        BOOL number;
    };
    // A version is exactly four parts of 1 to 9 ASCII digits joined by dots, and a number is 1 to
    // 18 ASCII digits. Signs, blanks and empty parts are refused. Values within these limits fit
    // 32-bit and 64-bit signed integers.
    const Row rows[] = {
        {L"1.2.3.4", TRUE, FALSE},
        {L"0.0.0.0", TRUE, FALSE},
        {L"123456789.1.1.1", TRUE, FALSE},
        {L"1234567890.1.1.1", FALSE, FALSE},
        {L"-1.-1.-1.-1", FALSE, FALSE},
        {L"1.2.3", FALSE, FALSE},
        {L"1.2.3.4.5", FALSE, FALSE},
        {L"1..3.4", FALSE, FALSE},
        {L" 1.2.3.4", FALSE, FALSE},
        {L"1.2.3.4 ", FALSE, FALSE},
        {L"+1.2.3.4", FALSE, FALSE},
        {L"1.2.3.\x0664", FALSE, FALSE},   // a non-ASCII digit
        {L"", FALSE, FALSE},
        {L"0", FALSE, TRUE},
        {L"123456789012345678", FALSE, TRUE},
        {L"1234567890123456789", FALSE, FALSE},
        {L"-5", FALSE, FALSE},
        {L"+5", FALSE, FALSE},
        {L"5 ", FALSE, FALSE},
        {L"12a", FALSE, FALSE},
    };
    for (const Row& r : rows) {
        EXPECT_EQ(VtUIsVersionText(r.text), r.version) << "'" << testing::PrintToString(std::wstring(r.text)) << "'";
        EXPECT_EQ(VtUIsNumberText(r.text), r.number) << testing::PrintToString(std::wstring(r.text));
    }
    // Null is an ordinary refusal for both checks, not an error of the caller.
    EXPECT_FALSE(VtUIsVersionText(nullptr));
    EXPECT_FALSE(VtUIsNumberText(nullptr));
}

TEST(VtUTexts, SizeTextsInWholeMegabytesRoundedUpAndCapped)
{
    const LONGLONG MB = 1048576;
    struct Row
    {
        LONGLONG size;
        LONGLONG bound;
        const wchar_t* text;
    };
    // Sizes are in bytes and a started megabyte counts as whole: 1 gives 1, and 1048577 gives 2.
    // The bound applies after rounding, so 99999 MB and one byte, which would round to 100000,
    // stays at 99999. A negative size gives 0.
    const Row sizes[] = {
        {0, 99999, L"0"},
        {1, 99999, L"1"},
        {MB, 99999, L"1"},
        {MB + 1, 99999, L"2"},
        {99999 * MB, 99999, L"99999"},
        {99999 * MB + 1, 99999, L"99999"},
        {-1, 99999, L"0"},
    };
    for (const Row& r : sizes) {
        wchar_t text[32] = L"?";
        // Neither this start value nor the "?" in the text is an expected result, so an output the
        // function failed to write would be noticed.
        LONGLONG value = -7;
        VtUGetSizeText(r.size, text, r.bound, 0, &value);
        EXPECT_STREQ(text, r.text) << r.size;
        // The number handed back must be the rounded and capped one that the text shows, not the
        // size in bytes.
        EXPECT_EQ(value, _wtoi64(r.text)) << r.size;
    }
    // Totals are taken as they are, without division: 1 gives 1 and 999999 gives 999999, while
    // 1000000 is held at the bound.
    const Row totals[] = {
        {0, 999999, L"0"},
        {1, 999999, L"1"},
        {999999, 999999, L"999999"},
        {1000000, 999999, L"999999"},
    };
    for (const Row& r : totals) {
        wchar_t text[32] = L"?";
        VtUGetTotalSizeText(r.size, text, r.bound, 0);
        EXPECT_STREQ(text, r.text) << r.size;
    }
}

TEST(VtUTexts, VersionDisplayLanguageCodeAndEncoding)
{
    wchar_t out[64];
    // The first two parts are joined by a dot, the third follows the L, and the fourth is not
    // shown.
    EXPECT_TRUE(VtUGetVersionDisplay(L"1.2.30.0", out));
    EXPECT_STREQ(out, L"V1.2L30");
    EXPECT_FALSE(VtUGetVersionDisplay(L"1.2.30", out));
    // A refused version also clears the buffer, which still held the text of the call before.
    EXPECT_STREQ(out, L"");

    struct Lang
    {
        LANGID id;
        const wchar_t* code;
    };
    for (const Lang& l : {Lang{0x0411, L"ja"}, Lang{0x0409, L"en"}, Lang{0x040C, L"fr"}}) {
        VtUSeamSetLanguageID(l.id);
        wchar_t code[16] = L"?";
        EXPECT_TRUE(VtUGetLanguageCode(code));
        EXPECT_STREQ(code, l.code);
        EXPECT_EQ(VtUGetUILanguage(), l.id);
    }
    // The forced language outlasts the call that set it, so it is put back to 0 for the tests that
    // follow.
    VtUSeamSetLanguageID(0);

    struct Enc
    {
        const wchar_t* in;
        const wchar_t* out;
    };
    // Letters, digits and "-_.~" pass unchanged; other characters become the upper-case hex of
    // their UTF-8 bytes. A space turns into %20, not a plus. U+65E5 has three bytes and grows to
    // nine characters, so the output buffer must be far larger than the input.
    const Enc encodings[] = {
        {L"AZaz09-_.~", L"AZaz09-_.~"},
        {L"a b&c=d/e", L"a%20b%26c%3Dd%2Fe"},
        {L"\x65E5\x672C", L"%E6%97%A5%E6%9C%AC"},
        {L"100%", L"100%25"},
        {L"", L""},
    };
    for (const Enc& e : encodings) {
        wchar_t buf[128] = L"?";
        EXPECT_TRUE(VtUEncodeText(e.in, buf));
        EXPECT_STREQ(buf, e.out);
    }
}

TEST(VtUTexts, CipherIsAReversibleShiftOfPrintableCharacters)
{
    const wchar_t key[] = L"mWoKtrELvAz mWoKtrELvAz mWoKtrELvAz";
    const wchar_t input[] = L"SN-0012345 abc~";
    wchar_t out[260];
    // Only the first 11 key characters count, and they repeat: the 'a' at index 11 of the input is
    // shifted by key[0] again.
    ASSERT_TRUE(VtUCipher(input, out, key, 11));
    ASSERT_EQ(wcslen(out), wcslen(input));
    EXPECT_STRNE(out, input);
    // Undo the shift with the same key.
    for (size_t i = 0; out[i]; ++i) {
        ASSERT_GE(out[i], 0x20);
        ASSERT_LE(out[i], 0x7E);
        int shift = key[i % 11] - 0x20;
        // The range 0x20 to 0x7E has 95 characters, so shifts wrap modulo 95. For 'S' the offset
        // is 51 and the key's 'm' shifts by 77: 128 modulo 95 is 33, which gives 'A'. Going back,
        // 33 - 77 is -44, and because % keeps the sign in C++, 95 is added before the second %,
        // which gives 51 again.
        wchar_t back = static_cast<wchar_t>(0x20 + ((out[i] - 0x20 - shift) % 95 + 95) % 95);
        EXPECT_EQ(back, input[i]) << i;
    }
    // The same input gives the same output; a longer input is cut at 259 characters.
    wchar_t again[260];
    VtUCipher(input, again, key, 11);
    EXPECT_STREQ(again, out);
    std::wstring longInput(400, L'x');
    VtUCipher(longInput.c_str(), out, key, 11);
    EXPECT_EQ(wcslen(out), 259u);
}

TEST(VtUSystem, FoldersFilesIniAndSerial)
{
    vtutest::Scratch dir(L"sys");
    wchar_t folder[MAX_PATH];
    ASSERT_TRUE(VtUGetFamilyFolder(folder));
    // The folder of the library itself.
    wchar_t dll[MAX_PATH];
    GetModuleFileNameW(Library(), dll, MAX_PATH);
    std::wstring dllFolder(dll);
    // Cutting at the last backslash removes the backslash too, so the library must return its
    // folder without a trailing one.
    dllFolder.resize(dllFolder.find_last_of(L'\\'));
    EXPECT_EQ(std::wstring(folder), dllFolder);

    std::wstring ini = dir / L"a.ini";
    EXPECT_TRUE(VtUIniWriteString(L"S", L"K", L"value", ini.c_str()));
    EXPECT_TRUE(VtUIniWriteInt(L"S", L"N", 42, ini.c_str()));
    wchar_t text[MAX_PATH];
    // The result counts characters without the terminator. A missing entry gives 0 and must also
    // clear the "value" left in the buffer by this call.
    EXPECT_EQ(VtUIniReadString(L"S", L"K", ini.c_str(), text), 5u);
    EXPECT_STREQ(text, L"value");
    EXPECT_EQ(VtUIniReadString(L"S", L"Missing", ini.c_str(), text), 0u);
    EXPECT_STREQ(text, L"");
    // The last argument is the default and comes back only when the entry is missing.
    EXPECT_EQ(VtUIniReadInt(L"S", L"N", ini.c_str(), -1), 42);
    EXPECT_EQ(VtUIniReadInt(L"S", L"Missing", ini.c_str(), -1), -1);

    EXPECT_TRUE(VtUFileExists(ini.c_str()));
    EXPECT_FALSE(VtUFileExists(dir.Path().c_str()));   // a folder is no file
    // These steps depend on their order: the file exists because of the writes above, the first
    // deletion removes it, and a second one must report failure because nothing is left.
    EXPECT_TRUE(VtUDeleteFile(ini.c_str()));
    EXPECT_FALSE(VtUFileExists(ini.c_str()));
    EXPECT_FALSE(VtUDeleteFile(ini.c_str()));

    struct Help
    {
        const wchar_t* folder;
        const wchar_t* value;
        BOOL ok;
        const wchar_t* path;
    };
    // Folder and value are joined with exactly one backslash, whether both, one or neither
    // supplies it. A value that starts with a drive replaces the folder, and an empty value fails
    // and clears the path.
    const Help helps[] = {
        {L"C:\\Family", L"Help\\VtU.chm", TRUE, L"C:\\Family\\Help\\VtU.chm"},
        {L"C:\\Family\\", L"\\VtU.chm", TRUE, L"C:\\Family\\VtU.chm"},
        {L"C:\\Family", L"D:\\Other\\VtU.chm", TRUE, L"D:\\Other\\VtU.chm"},
        {L"C:\\Family", L"", FALSE, L""},
    };
    for (const Help& h : helps) {
        wchar_t path[MAX_PATH] = L"?";
        EXPECT_EQ(VtUGetHelpFilePath(h.folder, h.value, path), h.ok) << h.value;
        EXPECT_STREQ(path, h.path);
    }
    std::wstring tooLong(300, L'a');
    wchar_t path[MAX_PATH];
    // 300 characters cannot fit a buffer of MAX_PATH, which is 260, so the call must refuse
    // instead of cutting the path.
    EXPECT_FALSE(VtUGetHelpFilePath(L"C:\\F", tooLong.c_str(), path));

    VtUSeamSetOSVersion(L"5.1");
    wchar_t os[32];
    EXPECT_TRUE(VtUGetOSVersionText(os));
    EXPECT_STREQ(os, L"5.1");
    // Null ends the override, and the next call reports the system's own version.
    VtUSeamSetOSVersion(nullptr);
    EXPECT_TRUE(VtUGetOSVersionText(os));
    unsigned major = 0, minor = 0;
    wchar_t rest[8] = L"";
    // The third field catches trailing text. "10.0" fills two fields and passes, while "10.0.1"
    // would fill three, with ".1" in the rest, and fail.
    EXPECT_EQ(swscanf(os, L"%u.%u%7ls", &major, &minor, rest), 2) << os;

    EXPECT_TRUE(VtUIsFolderProduct(L"Veltrano Manager"));
    EXPECT_FALSE(VtUIsFolderProduct(L"Veltrano Manual07"));
    EXPECT_EQ(VtUGetHelpContext(1018), 1018u);

    RegFixture reg;
    wchar_t serial[260] = L"?";
    reg.CreateKey(VTU_UPDATER_REGKEY);
    // The key exists at this point but no SerialNo has been written, so this covers the missing
    // value, not a missing key. The buffer must be emptied as well.
    EXPECT_FALSE(VtUGetDeviceSerial(serial));
    EXPECT_STREQ(serial, L"");
    reg.SetString(VTU_UPDATER_REGKEY, L"SerialNo", L"A1B2C3");
    EXPECT_TRUE(VtUGetDeviceSerial(serial));
    EXPECT_STREQ(serial, L"A1B2C3");
}

TEST(VtUMessageBoxes, RecordedWithTheirIdsAndInsertsPutInLiterally)
{
    VtUSeamMsgBoxTestMode(TRUE);
    // The count and the record indexes below start from zero, so records from earlier use have to
    // go first.
    VtUSeamMsgBoxReset();
    // This is no real window. It serves only to check that the owner reaches the record unchanged.
    HWND owner = reinterpret_cast<HWND>(0x1234);
    auto help = [](LPHELPINFO) {};
    MSGBOXCALLBACK pfn = help;
    // The default button of a yes/no box is Yes, so getting IDNO from the first call proves that
    // the queued answer was used.
    VtUSeamMsgBoxPushAnswer(IDNO);
    // The inserts are a variable list that must end with nullptr. The first one contains format
    // codes on purpose: they have to appear in the text as they are and must not consume the
    // inserts after them.
    EXPECT_EQ(VtUMessageBox(owner, 2, 1026, MB_YESNO | MB_ICONQUESTION, pfn, VtUGetHelpContext(1026), 0,
                            L"%s%d", L"B", L"C", nullptr),
              IDNO);
    // No answer left: the default button of the flags.
    EXPECT_EQ(VtUMessageBox(nullptr, 2, 1100, MB_YESNO | MB_DEFBUTTON2, nullptr, 0, 0, L"100%s", nullptr), IDNO);
    EXPECT_EQ(VtUMessageBox(nullptr, 2, 1026, MB_OK, nullptr, 0, 0, L"only", nullptr), IDOK);
    ASSERT_EQ(VtUSeamMsgBoxGetCount(), 3);

    VTU_MSGBOX_RECORD r = {};
    ASSERT_TRUE(VtUSeamMsgBoxGetRecord(0, &r));
    EXPECT_EQ(r.nCaptionId, 2u);
    EXPECT_EQ(r.nTextId, 1026u);
    EXPECT_EQ(r.uType, static_cast<UINT>(MB_YESNO | MB_ICONQUESTION));
    EXPECT_EQ(r.hOwner, owner);
    EXPECT_EQ(r.dwContextHelpId, 1026u);
    EXPECT_TRUE(r.bHelpCallback);
    EXPECT_STREQ(r.szCaption, L"Veltrano Online Update");
    EXPECT_STREQ(r.szText, L"Do you want to view the %s%d Basic Operation Guide?\nB Basic Operation Guide introduces "
                           L"and describes convenient functions and operations for C.");
    EXPECT_EQ(r.nAnswer, IDNO);

    ASSERT_TRUE(VtUSeamMsgBoxGetRecord(1, &r));
    // A percent sign in the message text itself survives too, next to the one that came in with
    // the insert.
    EXPECT_STREQ(r.szText, L"Title: 100%s (100%)");
    EXPECT_FALSE(r.bHelpCallback);
    // Missing inserts count as empty.
    ASSERT_TRUE(VtUSeamMsgBoxGetRecord(2, &r));
    // Only the first of three places is filled, so the second sentence begins with the blank that
    // followed its empty insert.
    EXPECT_STREQ(r.szText, L"Do you want to view the only Basic Operation Guide?\n Basic Operation Guide introduces "
                           L"and describes convenient functions and operations for .");
    EXPECT_FALSE(VtUSeamMsgBoxGetRecord(3, &r));
    VtUSeamMsgBoxReset();
    // Test mode stays on until it is switched off, so it must not leak into later tests.
    VtUSeamMsgBoxTestMode(FALSE);
}

// The child of the process-search test: waits until its parent lets it go.
TEST(VtUProcess, ChildWaits)
{
    wchar_t name[64] = L"";
    // In an ordinary run the variable is not set and the test passes at once. Only the copy
    // started by the search test goes on to wait.
    if (!GetEnvironmentVariableW(L"VTU_CHILD_EVENT", name, 64))
        return;
    HANDLE h = OpenEventW(SYNCHRONIZE, FALSE, name);
    if (h) {
        // The time limit lets the child end by itself if the parent dies without signalling.
        WaitForSingleObject(h, 60000);
        CloseHandle(h);
    }
}

TEST(VtUProcess, SearchSkipsTheCaller)
{
    wchar_t self[MAX_PATH];
    GetModuleFileNameW(nullptr, self, MAX_PATH);
    std::wstring exe = self;
    std::wstring exeName = exe.substr(exe.find_last_of(L'\\') + 1);

    // Only this process runs this program: nothing is found.
    HANDLE none = VtUFindProcess(exeName.c_str());
    if (none)
        CloseHandle(none);
    EXPECT_EQ(none, nullptr);

    std::wstring eventName = L"VtUChildEvent" + std::to_wstring(GetCurrentProcessId());
    // The event must exist before the child starts, or OpenEventW fails there and the child exits
    // before it can be found. The process id in the name keeps parallel runs apart.
    HANDLE hEvent = CreateEventW(nullptr, TRUE, FALSE, eventName.c_str());
    // The child inherits the environment as it is at CreateProcessW, so the variable is set before
    // that call and removed after it. Left in place, it would make ChildWaits block in this
    // process too.
    SetEnvironmentVariableW(L"VTU_CHILD_EVENT", eventName.c_str());
    std::wstring cmd = L"\"" + exe + L"\" --gtest_filter=VtUProcess.ChildWaits";
    STARTUPINFOW si = {};
    si.cb = sizeof(si);
    PROCESS_INFORMATION pi = {};
    // CreateProcessW may write to the command line, so it gets the string's own buffer and not a
    // constant. The program path is quoted because it can contain blanks.
    ASSERT_TRUE(CreateProcessW(exe.c_str(), &cmd[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi));
    SetEnvironmentVariableW(L"VTU_CHILD_EVENT", nullptr);

    HANDLE found = nullptr;
    // The child may not be visible to the search at once. 200 tries with 50 ms between them allow
    // about 10 seconds.
    for (int i = 0; i < 200 && !found; ++i) {
        found = VtUFindProcess(exeName.c_str());
        if (!found)
            Sleep(50);
    }
    ASSERT_NE(found, nullptr);
    // Both processes run the same program, so only the id tells whether the search returned the
    // child and passed over the caller. The returned handle is the caller's to close.
    EXPECT_EQ(GetProcessId(found), pi.dwProcessId);
    EXPECT_NE(GetProcessId(found), GetCurrentProcessId());
    CloseHandle(found);

    // The child is released first and then waited for, so it is gone before the test ends.
    SetEvent(hEvent);
    WaitForSingleObject(pi.hProcess, 60000);
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
    CloseHandle(hEvent);
}

TEST(VtUResources, LocalisedModulesStringsAndFonts)
{
    vtutest::Scratch dir(L"res");
    VtUSeamSetFamilyFolder(dir.Path().c_str());
    // This program's strings stand in for the localised modules of both programs.
    wchar_t self[MAX_PATH];
    GetModuleFileNameW(nullptr, self, MAX_PATH);
    // A localised module is named after its program plus the four hex digits of the language, here
    // 0411. The first copy serves the running program, the second the updater.
    ASSERT_TRUE(CopyFileW(self, (dir / L"vtucommon_test0411.dll").c_str(), FALSE));
    ASSERT_TRUE(CopyFileW(self, (dir / L"VeltranoUpdater0411.dll").c_str(), FALSE));

    VtUSeamSetLanguageID(0x0409);
    // The folder has no module for 0409, and the loader does not fall back to the 0411 one. The
    // string call then returns 0 and clears the text.
    EXPECT_EQ(VtULoadResourceModule(0), nullptr);
    wchar_t text[64] = L"?";
    EXPECT_EQ(VtULoadString(VTU_STRINGS_UPDATER, text, 64, 2), 0);
    EXPECT_STREQ(text, L"");
    VtUSeamSetLanguageID(0x0411);
    HMODULE h = VtULoadResourceModule(0);
    EXPECT_NE(h, nullptr);
    if (h)
        FreeLibrary(h);
    // The result is the length without the terminator: "Veltrano Online Update" has 22 characters.
    EXPECT_EQ(VtULoadString(VTU_STRINGS_UPDATER, text, 64, 2), 22);
    EXPECT_STREQ(text, L"Veltrano Online Update");
    EXPECT_EQ(VtULoadString(VTU_STRINGS_SETTING, text, 64, 2), 0);   // no settings program here
    EXPECT_EQ(VtULoadString(3, text, 64, 2), 0);
    VtUSeamSetLanguageID(0);
    // Both overrides are lifted before the scratch folder goes out of scope, so that the library
    // no longer points at it.
    VtUSeamSetFamilyFolder(nullptr);

    HFONT ui = nullptr, emphasis = nullptr;
    ASSERT_TRUE(VtUCreateFonts(L"Tahoma", &ui, &emphasis));
    LOGFONTW a = {}, b = {};
    GetObjectW(ui, sizeof(a), &a);
    GetObjectW(emphasis, sizeof(b), &b);
    EXPECT_STREQ(a.lfFaceName, L"Tahoma");
    EXPECT_EQ(a.lfWeight, FW_NORMAL);
    EXPECT_EQ(b.lfWeight, FW_BOLD);
    // The two fonts may differ in weight but not in height.
    EXPECT_EQ(a.lfHeight, b.lfHeight);
    HWND parent = CreateWindowExW(0, L"STATIC", L"", WS_POPUP, 0, 0, 100, 100, nullptr, nullptr, nullptr, nullptr);
    HWND child = CreateWindowExW(0, L"BUTTON", L"x", WS_CHILD, 0, 0, 50, 20, parent, nullptr, nullptr, nullptr);
    ASSERT_NE(child, nullptr);
    VtUApplyFont(parent, ui);
    EXPECT_EQ(reinterpret_cast<HFONT>(SendMessageW(child, WM_GETFONT, 0, 0)), ui);
    // Destroying the parent destroys the button with it. This comes before the fonts are deleted,
    // because a control does not own the font set on it and must not be left with a deleted one.
    DestroyWindow(parent);
    DeleteObject(ui);
    DeleteObject(emphasis);

    wchar_t mac[32] = L"?";
    // A machine may have no usable adapter, so both outcomes are accepted. On success the six
    // address bytes give 12 upper-case hex digits without separators; on failure the text must be
    // empty.
    if (VtUGetMacAddressText(mac)) {
        EXPECT_EQ(wcslen(mac), 12u);
        EXPECT_EQ(wcsspn(mac, L"0123456789ABCDEF"), 12u);
    } else {
        EXPECT_STREQ(mac, L"");
    }
    EXPECT_FALSE(VtUBringToFront(nullptr));
}
