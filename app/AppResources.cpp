/*
 * Holds the program's menu, command strings, toolbar and version dialog as constant tables built
 * in code. Each accessor returns a reference to a function-local static, made on the first call
 * and shared by later ones. The command id ties the tables together: a menu item, its prompt and
 * its toolbar button carry the same id, and so do the handlers registered by the application and
 * the frame. The toolbar depends on order as well, because its pictures are chosen by position.
 */
#include "AppResources.h"

#include <QPixmap>

#include "AfxRes.h"
#include "Icons.h"
#include "Resource.h"

const std::vector<MenuRes>& MainMenu() {
    using M = MenuRes;
    // The key after \t is only part of the item's text; CMainFrame::OnCreate binds the real keys
    // from kShortcuts, so a changed key has to be edited in both places. An & marks the letter
    // that works as access key.
    static const std::vector<MenuRes> menu{
        M::Popup("ﾌｧｲﾙ(&F)",
                 {
                     M::Item("新規作成(&N)\tCtrl+N", ID_FILE_NEW),
                     M::Item("開く(&O)...\tCtrl+O", ID_FILE_OPEN),
                     M::Item("上書き保存(&S)\tCtrl+S", ID_FILE_SAVE),
                     M::Item("名前を付けて保存(&A)...", ID_FILE_SAVE_AS),
                     M::Separator(),
                     M::Item("CSVで保存", ID_FILE_SAVE_CSV),
                     M::Separator(),
                     M::Item("印刷(&P)...\tCtrl+P", ID_FILE_PRINT),
                     M::Item("印刷ﾌﾟﾚﾋﾞｭｰ(&V)", ID_FILE_PRINT_PREVIEW),
                     M::Item("ﾌﾟﾘﾝﾀの設定(&R)...", ID_FILE_PRINT_SETUP),
                     M::Separator(),
                     M::Item("最近使ったﾌｧｲﾙ", ID_FILE_MRU_FILE1, true),
                     M::Separator(),
                     M::Item("ｱﾌﾟﾘｹｰｼｮﾝの終了(&X)", ID_APP_EXIT),
                 }),
        M::Popup("編集(&E)",
                 {
                     M::Item("元に戻す(&U)\tCtrl+Z", ID_EDIT_UNDO),
                     M::Separator(),
                     M::Item("切り取り(&T)\tCtrl+X", ID_EDIT_CUT),
                     M::Item("ｺﾋﾟｰ(&C)\tCtrl+C", ID_EDIT_COPY),
                     M::Item("貼り付け(&P)\tCtrl+V", ID_EDIT_PASTE),
                 }),
        M::Popup("表示(&V)",
                 {
                     M::Item("ﾂｰﾙ ﾊﾞｰ(&T)", ID_VIEW_TOOLBAR),
                     M::Item("ｽﾃｰﾀｽ ﾊﾞｰ(&S)", ID_VIEW_STATUS_BAR),
                 }),
        M::Popup("プラニクス(LV-5)",
                 {
                     M::Item("測定条件設定", ID_MEASURE_CONDITION),
                     M::Item("測定開始", ID_MEASURE_START),
                     M::Separator(),
                     M::Item("通信ポート設定...", ID_MEASURE_PORT),
                     M::Item("真直度評価...", ID_MEASURE_EVALUATE),
                     M::Item("測定オプション...", ID_MEASURE_OPTIONS),
                     M::Item("平面度測定...", ID_MEASURE_FLATNESS),
                     M::Item("繰り返し測定の比較...", ID_MEASURE_COMPARE),
                     M::Item("直角度・平行度...", ID_MEASURE_TWO_LINES),
                 }),
        M::Popup("ﾍﾙﾌﾟ(&H)",
                 {
                     M::Item("lvm5 のﾊﾞｰｼﾞｮﾝ情報(&A)...", ID_APP_ABOUT),
                 }),
    };
    return menu;
}

const StringTable& AppStrings() {
    // A command string is the status bar prompt, then after \n the tooltip: ID_FILE_SAVE ends in
    // "保存", while ID_FILE_SAVE_AS has no tooltip part. The IDR_MEASURETYPE string is instead split
    // by position, as MFC document strings are: its leading \n leaves the window title empty,
    // which makes "ﾌﾟﾗﾆｸｽ測定" the docName that journal recovery uses as title. Dropping or adding a
    // \n there shifts every field after it.
    static const StringTable strings{
        {IDR_MEASURETYPE,
         "\nﾌﾟﾗﾆｸｽ測定\nﾌﾟﾗﾆｸｽ測定ﾃﾞｰﾀ\nﾌﾟﾗﾆｸｽﾌｧｲﾙ (*.lv5)\n.lv5\nPlanixFileType\nﾌﾟﾗﾆｸｽﾌｧｲﾙ ﾀｲﾌﾟ"},
        {IDR_MAINFRAME, "lvm5"},
        {AFX_IDS_APP_TITLE, "lvm5"},
        {AFX_IDS_IDLEMESSAGE, "ﾚﾃﾞｨ"},
        {ID_FILE_NEW, "新規にﾌｧｲﾙを作成\n新規ﾌｧｲﾙ"},
        {ID_FILE_OPEN, "既存のﾌｧｲﾙを開く\n開く"},
        {ID_FILE_SAVE, "作業中のﾌｧｲﾙを上書きして保存\n保存"},
        {ID_FILE_SAVE_AS, "作業中のﾌｧｲﾙを新しい名前で保存"},
        {ID_FILE_PRINT, "作業中のﾌｧｲﾙを印刷\n印刷"},
        {ID_FILE_PRINT_PREVIEW, "印刷ｲﾒｰｼﾞを表示"},
        {ID_FILE_PRINT_SETUP, "ﾌﾟﾘﾝﾀ/印刷ｵﾌﾟｼｮﾝの変更"},
        {ID_FILE_MRU_FILE1, "指定のﾌｧｲﾙを開く"},
        {ID_FILE_MRU_FILE1 + 1, "指定のﾌｧｲﾙを開く"},
        {ID_FILE_MRU_FILE1 + 2, "指定のﾌｧｲﾙを開く"},
        {ID_FILE_MRU_FILE4, "指定のﾌｧｲﾙを開く"},
        {ID_APP_EXIT, "ｱﾌﾟﾘｹｰｼｮﾝを終了し、ﾌｧｲﾙの保存を指示"},
        {ID_EDIT_UNDO, "直前に行った動作を元に戻す"},
        {ID_EDIT_CUT, "選択範囲を切り取ってｸﾘｯﾌﾟﾎﾞｰﾄﾞに保存\n切り取り"},
        {ID_EDIT_COPY, "選択範囲をｺﾋﾟｰしてｸﾘｯﾌﾟﾎﾞｰﾄﾞに保存\nｺﾋﾟｰ"},
        {ID_EDIT_PASTE, "ｸﾘｯﾌﾟﾎﾞｰﾄﾞの内容を貼り付け\n貼り付け"},
        {ID_VIEW_TOOLBAR, "ﾂｰﾙ ﾊﾞｰの 表示/非表示"},
        {ID_VIEW_STATUS_BAR, "ｽﾃｰﾀｽ ﾊﾞｰの 表示/非表示"},
        {ID_MEASURE_CONDITION, "測定条件を設定します"},
        {ID_MEASURE_START, "測定を開始します。"},
        {ID_MEASURE_PORT, "測定器をつなぐ通信ポートを選びます"},
        {ID_MEASURE_EVALUATE, "測定データの真直度を評価します"},
        {ID_MEASURE_OPTIONS, "拡張測定のオプションを設定します"},
        {ID_MEASURE_FLATNESS, "定盤などの平面度を線ごとに測定して評価します"},
        {ID_MEASURE_COMPARE, "繰り返し測定・反転測定を比較します"},
        {ID_MEASURE_TWO_LINES, "2 つの測定から直角度または平行度を求めます"},
        {ID_APP_ABOUT, "ﾌﾟﾛｸﾞﾗﾑの情報、ﾊﾞｰｼﾞｮﾝそして著作権を表示\nﾊﾞｰｼﾞｮﾝ情報"},
    };
    return strings;
}

const ToolBarRes& MainToolBar() {
    // A 0 is a separator and uses up no picture. The eight real ids therefore pair in order with
    // cases 0 to 7 of ToolBarImage: ID_FILE_PRINT is entry 8 of the list but picture 6. Inserting
    // or moving a button means renumbering those cases too.
    static const ToolBarRes bar{
        16,
        15,
        {ID_FILE_NEW, ID_FILE_OPEN, ID_FILE_SAVE, 0, ID_EDIT_CUT, ID_EDIT_COPY, ID_EDIT_PASTE, 0,
         ID_FILE_PRINT, 0, ID_APP_ABOUT},
        [](int index) { return ToolBarImage(index); },
    };
    return bar;
}

const DialogTemplate& AboutBoxTemplate() {
    // Each control gives x, y, width and height inside the 235 x 55 box. The button covers x 178
    // to 228, so the first text, ending at 40 + 119 = 159, stays clear of it; the second runs to
    // 230 but lies lower, from y 30.
    static const DialogTemplate about{
        "lvm5のﾊﾞｰｼﾞｮﾝ情報",
        "ＭＳ Ｐゴシック",
        9,
        235,
        55,
        {
            {DlgCtl::Icon, -1, "", 11, 17, 20, 20},
            {DlgCtl::StaticLeft, -1, "Planix sample V 1.0", 40, 10, 119, 8},
            {DlgCtl::StaticLeft, -1, "Linux 版 (Qt 6)  Copyright (C) 2026", 40, 30, 190, 8},
            {DlgCtl::DefPushButton, IDOK, "OK", 178, 7, 50, 14, WS_TABSTOP},
        }};
    return about;
}
