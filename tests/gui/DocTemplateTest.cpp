/*
 * Checks how a document template reads its strings, what happens when New, Open and Save fail, and
 * the helpers for paths and recent files. The tests of failures register a CSingleDocTemplate
 * whose three factories make the document, the frame and the view; one failing class among them
 * shows what is undone and which message appears. CScriptedPrompts takes the user's place: it
 * records the boxes and supplies file names from m_files.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <stdexcept>

#include "DocTemplate.h"
#include "GuiPrompts.h"
#include "RecentFileList.h"
#include "ScriptedPrompts.h"
#include "WinApp.h"

namespace {
class PlainView : public CView {
    void OnDraw(CDC*) override {}
};
class FailingFrame : public CFrameWnd {
    int OnCreate() override { return -1; }
};
// A document whose reading and writing fail in a way no file error explains.
class FailingDoc : public CDocument {
    void Serialize(CArchive&) override { throw std::runtime_error("broken"); }
};
const std::vector<MenuRes> kNoMenu;
// One string holds seven parts divided by line feeds and found by position: 0 is the window title,
// empty here, 1 the document name, 3 the filter name, 4 its extension and 6 the type name. The
// empty parts must stay, or the later ones would shift.
const StringTable kStrings{{3, "\nDoc\n\nDoc files (*.dat)\n.dat\nDocType\nDoc type"}};
}  // namespace

TEST(DocTemplate, DocumentStrings) {
    // The factories may be null because this test reads strings and creates nothing.
    CSingleDocTemplate t(3, kNoMenu, kStrings, nullptr, nullptr, nullptr);
    EXPECT_EQ(t.GetDocString(CSingleDocTemplate::windowTitle), "");
    EXPECT_EQ(t.GetDocString(CSingleDocTemplate::docName), "Doc");
    EXPECT_EQ(t.GetDocString(CSingleDocTemplate::filterName), "Doc files (*.dat)");
    EXPECT_EQ(t.GetDocString(CSingleDocTemplate::filterExt), ".dat");
    EXPECT_EQ(t.GetDocString(CSingleDocTemplate::regFileTypeName), "Doc type");
}

TEST(DocTemplate, AFrameThatCannotBeCreatedFailsNew) {
    CScriptedPrompts prompts;
    CWinApp app;
    app.AddDocTemplate(new CSingleDocTemplate(
        3, kNoMenu, kStrings, [] { return std::make_unique<CDocument>(); },
        [] { return std::make_unique<FailingFrame>(); },
        [] { return std::make_unique<PlainView>(); }));
    app.OnFileNew();
    // A failed New leaves nothing behind: no main window, and no document in the template.
    EXPECT_EQ(app.m_pMainWnd, nullptr);
    EXPECT_EQ(app.GetDocTemplate()->GetDocument(), nullptr);
    ASSERT_EQ(prompts.m_boxes.size(), 1u);
    EXPECT_EQ(prompts.m_boxes[0].text, "空のﾄﾞｷｭﾒﾝﾄの作成に失敗しました。");
    EXPECT_EQ(prompts.m_boxes[0].caption, "lvm5");
    EXPECT_EQ(prompts.m_boxes[0].type, unsigned(MB_OK | MB_ICONEXCLAMATION));

    CCommandLineInfo plain;
    // A command line without arguments meets the same failure at start, and has to report it by
    // false and a nonzero exit code.
    EXPECT_FALSE(app.ProcessShellCommand(plain));
    EXPECT_NE(app.m_nExitCode, 0);
}

TEST(DocTemplate, PathsAreMadeCanonical) {
    QTemporaryDir dir;
    const QString real = dir.path() + "/real.lv5";
    QFile(real).open(QIODevice::WriteOnly);
    QFile::link(real, dir.path() + "/link.lv5");
    const std::string canonical = QFileInfo(real).canonicalFilePath().toStdString();
    EXPECT_EQ(CanonicalPath((dir.path() + "/link.lv5").toStdString()), canonical);
    EXPECT_EQ(CanonicalPath(QString("\"%1/./real.lv5\"").arg(dir.path()).toStdString()), canonical);
    // Neither sub nor gone.lv5 exists, so the path is worked out from its text alone: "sub/.."
    // cancels out.
    EXPECT_EQ(CanonicalPath((dir.path() + "/sub/../gone.lv5").toStdString()),
              QDir::cleanPath(dir.path() + "/gone.lv5").toStdString())
        << "a missing file is made absolute";
    EXPECT_EQ(CanonicalPath("/Tmp/X.LV5"), "/Tmp/X.LV5") << "case is kept";

    EXPECT_TRUE(IsWritableFile(real.toStdString()));
    ::chmod(real.toLocal8Bit().constData(), 0444);
    EXPECT_FALSE(IsWritableFile(real.toStdString()));
    EXPECT_FALSE(IsWritableFile((dir.path() + "/gone.lv5").toStdString()));
    EXPECT_FALSE(IsWritableFile(dir.path().toStdString())) << "a folder is no file";
}

TEST(RecentFileList, MenuTextsNumberShortenAndEscape) {
    CRecentFileList list(4);
    const std::string longPath = "/home/user/measurements/2026/december/line-a/run-0001.lv5";
    list.Add(longPath);
    list.Add("/data/R&D.lv5");
    // Adding the same path again makes no second entry. The latest path comes first, so longPath
    // is number 2.
    list.Add("/data/R&D.lv5");
    const auto texts = list.MenuTexts();
    ASSERT_EQ(texts.size(), 2u);
    // The single & marks the key for the entry, while the one in the file name is doubled so that
    // the menu shows it. In the long path the middle folders give way and the file name stays
    // whole.
    EXPECT_EQ(texts[0], "&1 /data/R&&D.lv5");
    EXPECT_EQ(texts[1], "&2 /home/.../run-0001.lv5");
}

TEST(DocTemplate, OtherFailuresOfOpenAndSaveShowTheFrameworksTexts) {
    QTemporaryDir dir;
    const std::string file = (dir.path() + "/f.dat").toStdString();
    {
        QFile f(QString::fromStdString(file));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("x");
    }
    CScriptedPrompts prompts;
    CWinApp app;
    app.AddDocTemplate(new CSingleDocTemplate(
        3, kNoMenu, kStrings, [] { return std::make_unique<FailingDoc>(); },
        [] { return std::make_unique<CFrameWnd>(); },
        [] { return std::make_unique<PlainView>(); }));
    app.OnFileNew();
    ASSERT_NE(app.m_pMainWnd, nullptr);
    // The file exists and can be read, so the failure comes from the exception in Serialize.
    EXPECT_EQ(app.OpenDocumentFile(file), nullptr);
    prompts.m_files = {(dir.path() + "/g.dat").toStdString()};
    // With an empty path DoSave asks for a name and gets g.dat from the script; Serialize then
    // throws during the save.
    EXPECT_FALSE(app.GetDocTemplate()->DoSave({}));
    ASSERT_EQ(prompts.m_boxes.size(), 2u);
    EXPECT_EQ(prompts.m_boxes[0].text, "ﾄﾞｷｭﾒﾝﾄを開くことに失敗しました。");
    EXPECT_EQ(prompts.m_boxes[1].text, "ﾄﾞｷｭﾒﾝﾄの保存に失敗しました。");
    EXPECT_FALSE(QFile::exists(dir.path() + "/g.dat")) << "nothing half-written is left";
    // Neither failed call may give the document the name of its file.
    EXPECT_EQ(app.GetDocTemplate()->GetDocument()->GetTitle(), "Doc");
    app.ExitInstance();
}
