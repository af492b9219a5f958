// The main program's string table holds every text verbatim; its main window
// template names its class and font; its icons load.
#include <gtest/gtest.h>
#include "app/resource.h"
#include "app/QorNeloApp.h"
#include "app_test_util.h"

namespace {

// Reads string, dialog and icon resources back through the Windows loaders and compares them with
// values written out here. The string test walks a table of id and text pairs, the template test
// steps through the raw dialog resource without creating a window, and the icon test loads real
// handles and measures them. The tests share no state and can run in any order. The dialog and
// icon lookups pass the null module or its handle, so those resources must be linked into the test
// executable itself.
struct StringCase { UINT id; const wchar_t* text; };
// Lookup is by id, so the order of rows is free. Inserts such as %d and %s are compared as plain
// characters, never filled in, and line breaks count too.
const StringCase kStrings[] = {
    { 2048, L"%d個の項目" },
    { 2049, L"Segoe UI" },
    { 2050, L"Tahoma" },
    { 2097, L"%d個の項目を選択" },
    { 2101, L"通常" },
    { 2102, L"詳細" },
    { 2024, L"この Veltrano は、コンピュータとのWi-Fi接続に対応していません。\n\nWi-Fi接続する場合は、コンピュータと Veltrano をUSBケーブルで接続して、ファームウェアをアップデートしてください。" },
    { 2158, L"更新中..." },
    { 5052, L"新しいVeltranoが検出されました。パスワードを入力してください。" },
    { 5053, L"検出されたVeltranoのパスワードが変更されています。新しいパスワードを入力してください。" },
    { 9003, L"データベースファイルの更新に失敗しました。\n保存先を確認(ディスク容量、アクセス権)してください。\n%s" },
    { 9010, L"ネットワーク接続可能なVeltranoが複数台検出されました。接続先を選択してください。\n接続先一覧画面を表示しますか？" },
    { 9011, L"ネットワーク接続可能なVeltranoが検出できませんでした。\nVeltranoの電源が入っているか確認して再試行を選択してください。" },
    { 9016, L"パスワードが正しくありません。\nCaps Lockなどを確認し再度パスワードを入力してください。" },
    { 9018, L"ネットワークに接続されていません。\n通信環境を確認してください。" },
    { 9021, L"IPアドレスが不正です。\nIPアドレスを正しく入力してください。" },
    { 9050, L"更新に失敗しました。\n再度処理を実行してください。" },
    { 9075, L"このVeltranoは、Veltrano無線設定ツールで使用中です。\n接続する場合はVeltrano無線設定ツールを終了し、一覧を更新してください。" },
    { 9076, L"このVeltranoは、他の端末で使用中です。\n接続する場合は他の端末で起動中のVeltrano Connect Applicationを終了し、一覧を更新してください。" },
    { 9083, L"ご使用のコンピュータのVeltrano ManagerがWi-Fi接続中のため接続できません。\nVeltrano Managerを終了してから再度接続を行ってください。" },
    { 9102, L"レジストリキーの読み取りが失敗しました。" },
    { 9103, L"レジストリキーの書き込みが失敗しました。" },
    { 9107, L"プログラムを実行するためには、Administrators（管理者）権限が必要です。\nAdministrators（管理者）権限のあるユーザーでログオンしてください。" },
    { 9119, L"Veltranoと接続中の場合、更新処理中は一時的に切断されます。\nファイル一覧を更新してよろしいですか？" },
    { 9120, L"ディスク容量不足のため処理を続行できません。\n不要なファイルを削除して、再度処理を実行してください。" },
    { 9122, L"更新が成功しました。" },
    { 9124, L"次回から表示しない。" },
    { 9125, L"システム情報" },
    { 9158, L"内部エラーが発生しました。" },
    { 9159, L"更新に失敗したファイルがあります。\nフルパスで220文字(1バイト換算)を超えるファイルはファイル一覧に表示できません。" },
    { 9165, L"Veltrano がしばらく使用されていないため、電源がオフになりました。再接続するにはスキャナの電源をオンにしてください。\n電源設定を変更する場合は「電源設定を開く」を選択してください。" },
    { 9166, L"電源設定を開く" },
    { 2011, L"未接続" },
    { 2012, L"読み取り可能" },
    { 2013, L"接続中" },
    { 2014, L"－" },
    { 2015, L"読み取り中" },
    { 2016, L"検索中" },
    { 2151, L"接続しない" },
    { 2033, L"パスワードが正しくありません。\n\nCaps Lockなどを確認し再度パスワードを入力してください。\nそれでも接続できない場合はVeltranoの接続パスワードが変更されている可能性があります。無線設定ツールにて接続パスワードを確認してください。" },
    // 2025, 2031 and 2035 read "(0x%s)": the box fills in its insert with "%s", and
    // the insert is the code in hexadecimal digits.
    { 2035, L"通信エラーが発生しました。(0x%s)\n\n以下を確認して、再度処理を実行してください。\n・Veltrano の電源がONである\n・Veltrano のWi-FiスイッチがONである\n・コンピュータがネットワークに接続されている\n" },
    { 2025, L"通信エラーが発生しました。(0x%s)\n\n「環境設定」の「ネットワーク」タブの受信ポートを変更してください。" },
    { 2029, L"Veltrano とのWi-Fi接続に失敗しました。\n\nVeltrano とモバイル機器、またはUSBとの接続を切断後、再度処理を実行してください。" },
    { 2031, L"通信エラーが発生しました。(0x%s)\n\nVeltranoの電源を再投入し、再度処理を実行してください。" },
    { 9013, L"接続できませんでした。\nVeltranoと直接接続する場合にはVeltranoの電源が入っているか、他で使用していないかを確認してください。" },
    { 9014, L"15分間読み取りが行われなかったため、Veltranoとの接続を切断しました。\n再接続しますか？" },
    { 9015, L"Veltranoが切断されました。\n再度読み取りを行う場合には接続先一覧からVeltranoを選択してください。" },
    { 9023, L"Veltranoが切断されました。\nVeltrano無線設定ツールを終了後、接続先一覧からVeltranoを選択してください。" },
    { 9162, L"Veltranoのバッテリー残量が残り少なくなっています。\nVeltranoを充電してください。" },
    { 9163, L"Veltranoのバッテリーが温度異常のため、電源がオフになりました。" },
    { 57344, L"Veltrano Connect Application" },
};

TEST(Resources, EveryStringLoadsVerbatim)
{
    for (const StringCase& c : kStrings) {
        // A fresh string for each row keeps a failed load from being compared with the previous
        // row's text.
        CString s;
        // A failure here does not end the loop, so one run reports every wrong id.
        EXPECT_TRUE(s.LoadString(c.id)) << c.id;
        EXPECT_STREQ(c.text, s.GetString()) << c.id;
    }
}

TEST(Resources, MainWindowTemplateNamesItsClassAndFont)
{
    HRSRC hRes = FindResourceW(nullptr, MAKEINTRESOURCEW(IDD_QORVTCONNECTAPPLICATION_DIALOG), RT_DIALOG);
    ASSERT_NE(nullptr, hRes);
    // The pointer leads into the loaded module's own data, so there is nothing to free.
    const WORD* p = static_cast<const WORD*>(LockResource(LoadResource(nullptr, hRes)));
    ASSERT_NE(nullptr, p);
    // DLGTEMPLATEEX: signature, version, help id, ex-style, style, items, x, y, cx, cy.
    ASSERT_EQ(0xFFFF, p[1]);
    // Counted in 16-bit words: version and signature take 0 and 1, help id 2 and 3, ex-style 4 and
    // 5, which puts the style at 6.
    DWORD style = *reinterpret_cast<const DWORD*>(p + 6);
    // The mask drops the low word, where the DS_ dialog styles lie; the window styles in the high
    // word must match exactly, so an extra one fails too.
    EXPECT_EQ(DWORD(WS_POPUP | WS_VISIBLE | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME | WS_MINIMIZEBOX | WS_MAXIMIZEBOX),
              style & ~DWORD(DS_SETFONT | 0xFFFF));
    // Sizes are in dialog units, not pixels.
    EXPECT_EQ(430, (short)p[11]);
    EXPECT_EQ(400, (short)p[12]);
    const wchar_t* s = reinterpret_cast<const wchar_t*>(p + 13);
    // A zero word means no menu, and only then is the menu field one word long, as the next step
    // assumes.
    EXPECT_EQ(0, *s);                        // no menu
    s += 1;
    // Class names are compared without case; the resource compiler keeps them upper-case.
    EXPECT_EQ(0, _wcsicmp(L"DlgQorNeloClass", s));
    // Class and title are variable-length strings, so each later field is found only by skipping
    // the text and its terminator.
    s += wcslen(s) + 1;
    EXPECT_STREQ(L"Veltrano Connect Application", s);
    s += wcslen(s) + 1;
    EXPECT_EQ(9, *s);                        // point size, weight, italic+charset, face
    // Italic and charset are one byte each and share a word, hence three words in all.
    s += 1 + 1 + 1;
    EXPECT_STREQ(L"MS UI Gothic", s);
}

TEST(Resources, IconsLoadAtTheirSizes)
{
    struct { UINT id; int size; } cases[] = { { IDI_MAIN, 16 }, { IDI_MAIN, 32 }, { IDI_MAIN, 48 },
                                               { IDI_SORT_ASCENDING, 16 }, { IDI_SORT_DESCENDING, 16 } };
    for (auto& c : cases) {
        // Without LR_SHARED the handle belongs to the caller, which is why it is destroyed below.
        HICON h = static_cast<HICON>(LoadImageW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(c.id), IMAGE_ICON,
                                                c.size, c.size, 0));
        ASSERT_NE(nullptr, h) << c.id;
        ICONINFO ii = {};
        ASSERT_TRUE(GetIconInfo(h, &ii));
        // An icon's hotspot is always its centre, so it reveals the loaded width: 48 gives 24.
        EXPECT_EQ(DWORD(c.size / 2), ii.xHotspot) << c.id;
        // GetIconInfo creates both bitmaps for the caller; destroying the icon does not release
        // them.
        DeleteObject(ii.hbmColor);
        DeleteObject(ii.hbmMask);
        DestroyIcon(h);
    }
}

}  // namespace
