// The recent-file list, its menu and the settings file.
#include <sys/stat.h>
#include <unistd.h>

#include <QAction>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMenu>
#include <QSettings>

#include "AfxRes.h"
#include "AppTestUtil.h"

namespace {
// Walks the command ids in menu order and skips an id that has no action, so the size of the
// result is the number of entries present. The tests call UpdateCommandUI() first, so that the
// menu has caught up with the list.
std::vector<std::string> MenuEntries(CMainFrame* f) {
    std::vector<std::string> out;
    for (unsigned id = ID_FILE_MRU_FILE1; id <= ID_FILE_MRU_FILE4; ++id)
        if (QAction* a = f->FindMenuAction(id))
            out.push_back(a->text().toStdString());
    return out;
}
}  // namespace

TEST_F(AppTest, RecentFilesKeepFourMostRecentFirstWithoutRepeats) {
    std::vector<std::string> files;
    // File names count from 1 and the vector from 0: files[2] is f3.lv5.
    for (int i = 1; i <= 5; ++i)
        files.push_back(MakeFile(QString("f%1.lv5").arg(i).toStdString()));
    ASSERT_TRUE(Start());
    Frame()->UpdateCommandUI();
    // With no recent file yet, the first id carries a greyed placeholder text and the other three
    // ids have no action.
    EXPECT_EQ(MenuEntries(Frame()), std::vector<std::string>{"最近使ったﾌｧｲﾙ"});
    EXPECT_FALSE(Frame()->FindMenuAction(ID_FILE_MRU_FILE1)->isEnabled()) << "placeholder";

    for (const auto& f : files)
        ASSERT_NE(m_app->OpenDocumentFile(f), nullptr);
    // A reference held across the later opens: the checks below expect it to show each change
    // without being fetched again.
    const auto& list = m_app->GetRecentFileList()->Entries();
    // Five files into four places: f1, the oldest, has dropped out.
    EXPECT_EQ(list, (std::vector<std::string>{files[4], files[3], files[2], files[1]}));

    // f3 stands third here. Opening it again must move it to the front, leaving four entries and
    // no second f3.
    ASSERT_NE(m_app->OpenDocumentFile(files[2]), nullptr);
    EXPECT_EQ(list, (std::vector<std::string>{files[2], files[4], files[3], files[1]}));

    Frame()->UpdateCommandUI();
    const auto entries = MenuEntries(Frame());
    ASSERT_EQ(entries.size(), 4u);
    // rfind with position 0 can match only at the start, so this tests a prefix. The '&' makes the
    // digit the entry's shortcut key in Qt.
    EXPECT_EQ(entries[0].rfind("&1 ", 0), 0u) << entries[0];
    EXPECT_NE(entries[0].find("f3.lv5"), std::string::npos);
    EXPECT_EQ(entries[3].rfind("&4 ", 0), 0u);
    EXPECT_TRUE(Frame()->FindMenuAction(ID_FILE_MRU_FILE4)->isEnabled());
    // hover() stands in for the mouse resting on entry 2, which puts the command's help text in
    // the message line.
    Frame()->FindMenuAction(ID_FILE_MRU_FILE1 + 1)->hover();
    EXPECT_EQ(Frame()->GetMessageText(), "指定のﾌｧｲﾙを開く");

    // Choosing entry 3 opens that file and moves it to the top.
    ASSERT_TRUE(Frame()->ExecuteCommand(ID_FILE_MRU_FILE1 + 2));
    // The list was f3, f5, f4, f2, so the third id means f4, which is files[3].
    EXPECT_EQ(Doc()->GetPathName(), files[3]);
    EXPECT_EQ(list.at(0), files[3]);
}

TEST_F(AppTest, AnEntryThatNoLongerOpensLeavesTheList) {
    const std::string a = MakeFile("a.lv5");
    const std::string b = MakeFile("b.lv5");
    ASSERT_TRUE(Start({a}));
    // The list is now b, a, which makes a the second entry, the one chosen below.
    ASSERT_NE(m_app->OpenDocumentFile(b), nullptr);
    QFile::remove(QString::fromStdString(a));
    // Passes when the command reports failure or when the document is some other one; only a
    // reported success with a as the document fails.
    EXPECT_FALSE(Frame()->ExecuteCommand(ID_FILE_MRU_FILE1 + 1) && Doc()->GetPathName() == a);
    EXPECT_EQ(m_app->GetRecentFileList()->Entries(), std::vector<std::string>{b});
    // The user is told once, with the path of the file in the text.
    ASSERT_EQ(m_prompts.m_boxes.size(), 1u);
    EXPECT_NE(m_prompts.m_boxes[0].text.find(a), std::string::npos);
    Frame()->UpdateCommandUI();
    EXPECT_EQ(MenuEntries(Frame()).size(), 1u);
}

TEST_F(AppTest, SettingsAreReadAtStartAndWrittenAtTheEnd) {
    const std::string a = MakeFile("a.lv5");
    const std::string b = MakeFile("b.lv5");
    ASSERT_TRUE(Start());
    const std::string settingsPath = m_app->SettingsFilePath();
    EXPECT_NE(settingsPath.find("/Local AppWizard-Generated Applications/lvm5.ini"),
              std::string::npos)
        << settingsPath;
    ASSERT_NE(m_app->OpenDocumentFile(a), nullptr);
    ASSERT_NE(m_app->OpenDocumentFile(b), nullptr);
    EXPECT_FALSE(QFile::exists(QString::fromStdString(settingsPath))) << "stored only at the end";
    ASSERT_TRUE(Frame()->ExecuteCommand(ID_APP_EXIT));
    EXPECT_EQ(m_app->m_pMainWnd, nullptr);
    End();
    {
        // A separate reader of the same file, in its own block so that it is gone before the next
        // run starts.
        QSettings s(QString::fromStdString(settingsPath), QSettings::IniFormat);
        // File1 is the most recent, so b, opened last, comes before a.
        EXPECT_EQ(s.value("Recent File List/File1").toString().toStdString(), b);
        EXPECT_EQ(s.value("Recent File List/File2").toString().toStdString(), a);
        EXPECT_FALSE(s.contains("Recent File List/File3"));
        EXPECT_FALSE(s.contains("Settings/PreviewPages")) << "0 is not written";
    }

    // The next run reads both; a preview page count other than 0 is kept.
    m_app.reset();
    {
        // QSettings writes its pending changes when it is destroyed. The block therefore has to
        // close before Start(), or the program might not find the 2 on disk.
        QSettings s(QString::fromStdString(settingsPath), QSettings::IniFormat);
        s.setValue("Settings/PreviewPages", 2);
    }
    ASSERT_TRUE(Start());
    EXPECT_EQ(m_app->m_nNumPreviewPages, 2);
    EXPECT_EQ(m_app->GetRecentFileList()->Entries(), (std::vector<std::string>{b, a}));
    Frame()->UpdateCommandUI();
    EXPECT_EQ(MenuEntries(Frame()).size(), 2u);
    // Changed in memory only; End() is what brings it to the file, where the reader below looks
    // for it.
    m_app->m_nNumPreviewPages = 1;
    End();
    QSettings s(QString::fromStdString(settingsPath), QSettings::IniFormat);
    EXPECT_EQ(s.value("Settings/PreviewPages").toInt(), 1);
}

TEST_F(AppTest, SettingsFileNamesItsSectionsAndRewritesAnOldOne) {
    // Blanks, a comma and Japanese characters in one name: the expected text has this path in
    // quotes with its characters unescaped, while the plain path of b stands bare.
    const std::string a = MakeFile("測定 A, B.lv5");
    const std::string b = MakeFile("b.lv5");
    ASSERT_TRUE(Start({a}));
    m_app->m_nNumPreviewPages = 2;
    End();
    // The whole text is compared, so the order of the sections and the blank line between them
    // count too.
    EXPECT_EQ(SettingsText(), "[Recent File List]\nFile1=\"" + a +
                                  "\"\n\n"
                                  "[Settings]\nPreviewPages=2\n");

    // As the earlier build wrote it: encoded names, quoted values.
    const QString path = QString::fromStdString(m_app->SettingsFilePath());
    // The app object goes before the file is replaced, so the next Start() has to read the new
    // text.
    m_app.reset();
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        // The input mixes a percent-encoded section name, a quoted path and a bare one, and adds a
        // section the program has no use for. All of it must be understood or carried along.
        f.write(QByteArray("[%General]\nOther=1\n\n[Recent%20File%20List]\nFile1=\"") +
                QByteArray::fromStdString(a) + "\"\nFile2=" + QByteArray::fromStdString(b) +
                "\n\n[Settings]\nPreviewPages=1\n");
    }
    ASSERT_TRUE(Start());
    EXPECT_EQ(m_app->GetRecentFileList()->Entries(), (std::vector<std::string>{a, b}));
    EXPECT_EQ(m_app->m_nNumPreviewPages, 1);
    // Swaps the two entries: the file is read as a, b and must be written as b, a, under the
    // section name without its percent signs and with Other=1 still there.
    ASSERT_NE(m_app->OpenDocumentFile(b), nullptr);
    End();
    // A group named "General" stays one, apart from Qt's top level "[General]".
    EXPECT_EQ(SettingsText(),
              "[%General]\nOther=1\n\n"
              "[Recent File List]\nFile1=" +
                  b + "\nFile2=\"" + a +
                  "\"\n\n"
                  "[Settings]\nPreviewPages=1\n");
}

TEST_F(AppTest, UnregisterRemovesTheSettingsAndWritesNothing) {
    const std::string a = MakeFile("a.lv5");
    ASSERT_TRUE(Start({a}));
    End();
    // Asked for while the app object still exists; the path is needed after the reset.
    const QString settingsPath = QString::fromStdString(m_app->SettingsFilePath());
    ASSERT_TRUE(QFile::exists(settingsPath));
    m_app.reset();

    // Both spellings must work, in either letter case. The first pass has already removed the file
    // and its folder, so the second also covers unregistering when nothing is stored.
    for (const char* form : {"-Unregister", "-unregserver"}) {
        SCOPED_TRACE(form);
        // Boxes pile up across runs; clearing them makes the count of one below belong to this
        // pass.
        m_prompts.m_boxes.clear();
        // Start() returns false because there is no program to go on with, yet the exit code from
        // End() is 0: this is a success, not an error.
        EXPECT_FALSE(Start({form}));
        EXPECT_EQ(m_app->m_pMainWnd, nullptr) << "no main window";
        EXPECT_EQ(End(), 0);
        EXPECT_FALSE(QFile::exists(settingsPath));
        EXPECT_FALSE(QFileInfo::exists(QFileInfo(settingsPath).absolutePath()))
            << "the emptied folder goes too";
        ASSERT_EQ(m_prompts.m_boxes.size(), 1u);
        EXPECT_EQ(m_prompts.m_boxes[0].caption, "lvm5");
        m_app.reset();
    }
}

// A FIFO or a link to /dev/zero in the settings file's place: the start
// neither waits for a writer nor reads without end; it says once why, runs
// on the defaults and leaves the thing as it was at the end.
TEST_F(AppTest, ASettingsFileThatIsNoneIsSaidOnceAndLeftAlone) {
    const std::string a = MakeFile("a.lv5");
    // Never started: it only tells the path, because the odd file has to be in place before the
    // first Start().
    CLvm5App probe;
    probe.SetRegistryKey(kRegistryKey);
    const std::string path = probe.SettingsFilePath();
    // Neither mkfifo nor symlink creates parent folders.
    ASSERT_TRUE(QDir().mkpath(QFileInfo(QString::fromStdString(path)).absolutePath()));
    const struct {
        const char* name;
        int (*make)(const char* path);
    } cases[] = {
        {"fifo", [](const char* p) { return ::mkfifo(p, 0600); }},
        {"link to /dev/zero", [](const char* p) { return ::symlink("/dev/zero", p); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ::unlink(path.c_str());
        // Both calls fail if the name is taken, hence the unlink before them.
        ASSERT_EQ(c.make(path.c_str()), 0);
        struct stat before {};
        // lstat describes the link itself; stat would follow it and describe /dev/zero.
        ASSERT_EQ(::lstat(path.c_str(), &before), 0);
        m_prompts.m_boxes.clear();
        ASSERT_TRUE(Start({a}));
        EXPECT_EQ(m_app->m_nNumPreviewPages, 0);
        ASSERT_EQ(m_prompts.m_boxes.size(), 1u);
        EXPECT_NE(m_prompts.m_boxes[0].text.find(path), std::string::npos)
            << m_prompts.m_boxes[0].text;
        EXPECT_NE(m_prompts.m_boxes[0].text.find("通常のﾌｧｲﾙではない"), std::string::npos)
            << m_prompts.m_boxes[0].text;
        // Reading a setting later is quiet.
        EXPECT_EQ(m_app->GetProfileString("Settings", "Port", "none"), "none");
        // Changes the recent list, so that the end of the run has something new it would want to
        // store.
        ASSERT_NE(m_app->OpenDocumentFile(MakeFile("b.lv5")), nullptr);
        End();
        // Still the one box from the start: neither the later read nor the end of the run adds
        // another.
        EXPECT_EQ(m_prompts.m_boxes.size(), 1u);
        struct stat after {};
        ASSERT_EQ(::lstat(path.c_str(), &after), 0);
        // The same inode means the entry was not replaced by a new file under the same name, and
        // the same mode that it is still a FIFO or a link.
        EXPECT_EQ(after.st_ino, before.st_ino);
        EXPECT_EQ(after.st_mode, before.st_mode);
        m_app.reset();
    }
    ::unlink(path.c_str());
}
