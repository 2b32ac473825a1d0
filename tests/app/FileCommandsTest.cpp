// New, Open, Save, Save As, Exit: captions, the save prompt, failures.
#include <sys/stat.h>
#include <QFile>
#include <QMainWindow>
#include <QWindow>

#include "AfxRes.h"
#include "AppTestUtil.h"
#include "DocFile.h"
#include "DocTemplate.h"
#include "FileFaults.h"

namespace {
// The title a document bears while it has no file. The save prompt shows it where a file name
// would stand.
const char* const kUntitled = "ﾌﾟﾗﾆｸｽ測定";
}

// One session goes through start, Open, Save As and New, with the caption checked after each. The
// file dialogs are answered from m_files, and the requests they made are examined at the end.
TEST_F(AppTest, CaptionFollowsStartOpenSaveAsAndNew) {
    const std::string a = MakeFile("a.lv5");
    ASSERT_TRUE(Start());
    EXPECT_EQ(Caption(), "ﾌﾟﾗﾆｸｽ測定 - ");
    EXPECT_FALSE(Doc()->IsModified());

    m_prompts.m_files = {a};
    ASSERT_TRUE(Frame()->ExecuteCommand(ID_FILE_OPEN));
    EXPECT_EQ(Caption(), "a.lv5 - ");
    EXPECT_EQ(Doc()->GetPathName(), a);
    EXPECT_EQ(Doc()->m_nDataCount, 2);

    // The name is given without an extension, so both the caption and the file on disk must show
    // the one that was added.
    m_prompts.m_files = {Path("b")};
    ASSERT_TRUE(Frame()->ExecuteCommand(ID_FILE_SAVE_AS));
    EXPECT_EQ(Caption(), "b.lv5 - ") << "the default extension is added";
    EXPECT_TRUE(QFile::exists(QString::fromStdString(Path("b.lv5"))));

    ASSERT_TRUE(Frame()->ExecuteCommand(ID_FILE_NEW));
    EXPECT_EQ(Caption(), "ﾌﾟﾗﾆｸｽ測定 - ");
    // New drops the path although the points stay, so the document counts as untitled from here
    // on.
    EXPECT_EQ(Doc()->GetPathName(), "");
    EXPECT_EQ(Doc()->m_nDataCount, 2) << "New keeps the measurement";
    EXPECT_TRUE(m_prompts.m_boxes.empty()) << "nothing was modified";

    // A name holding Qt's "[*]" placeholder is shown as it is.
    const std::string odd = MakeFile("m[*]x.lv5");
    ASSERT_NE(m_app->OpenDocumentFile(odd), nullptr);
    EXPECT_EQ(Caption(), "m[*]x.lv5 - ");
    // Qt treats "[*]" in a window title as the place of its modified mark. The window handle holds
    // the title after that treatment, so it is checked as well as the caption.
    EXPECT_EQ(Frame()->GetMainWindow()->windowHandle()->title().toStdString(), "m[*]x.lv5 - ");

    // Requests are kept in the order they were made: 0 is Open, 1 is Save As. New and opening by
    // path add none.
    const FileDialogRequest& open = m_prompts.m_fileRequests.at(0);
    EXPECT_TRUE(open.open);
    EXPECT_EQ(open.title, "開く");
    EXPECT_EQ(open.defaultExt, "lv5");
    ASSERT_EQ(open.filters.size(), 2u);
    EXPECT_EQ(open.filters[0], (FileFilter{"ﾌﾟﾗﾆｸｽﾌｧｲﾙ (*.lv5)", {"*.lv5"}}));
    EXPECT_EQ(open.filters[1], (FileFilter{"すべてのﾌｧｲﾙ (*.*)", {"*.*"}}));
    // Only these two flags are tested for Open and others may be set, while the flags of Save As
    // must match exactly.
    EXPECT_EQ(open.flags & (OFN_HIDEREADONLY | OFN_FILEMUSTEXIST),
              unsigned(OFN_HIDEREADONLY | OFN_FILEMUSTEXIST));
    const FileDialogRequest& save = m_prompts.m_fileRequests.at(1);
    EXPECT_FALSE(save.open);
    EXPECT_EQ(save.title, "名前を付けて保存");
    EXPECT_EQ(save.initialName, a) << "a titled document proposes its path";
    EXPECT_EQ(save.flags, unsigned(OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT | OFN_PATHMUSTEXIST));
}

// The save prompt at each command that replaces or closes the document, with
// each of its answers. Yes saves (here through Save As, the document being
// untitled) and goes on; No goes on; Cancel stops with the document modified.
TEST_F(AppTest, SavePromptAtEveryCommandWithEachAnswer) {
    enum Trigger { kNew, kOpen, kRecent, kExit };
    // Indexed by Trigger, so the names must stay in the order of the enum.
    const char* names[] = {"New", "Open", "Recent", "Exit"};
    for (Trigger trigger : {kNew, kOpen, kRecent, kExit}) {
        for (int answer : {IDYES, IDNO, IDCANCEL}) {
            SCOPED_TRACE(std::string(names[trigger]) + " answer " + std::to_string(answer));
            const std::string target = MakeFile("target.lv5");
            const std::string saved = Path("saved.lv5");
            // The path is the same in every pass. A file left by an earlier Yes would make the
            // later No and Cancel look as if they had saved.
            QFile::remove(QString::fromStdString(saved));
            m_prompts.m_boxes.clear();
            m_prompts.m_fileRequests.clear();
            ASSERT_TRUE(Start());
            Doc()->SetModifiedFlag(true);
            // The target is added to the recent list first, so that the first recent entry,
            // ID_FILE_MRU_FILE1, opens it.
            if (trigger == kRecent)
                m_app->AddToRecentFileList(target);
            // The order of the two queued names matters. Open asks for its file before the save
            // prompt appears, and a Yes then asks for the name to save under, so target comes
            // before saved.
            if (trigger == kOpen)
                m_prompts.m_files.push_back(target);
            if (answer == IDYES)
                m_prompts.m_files.push_back(saved);
            m_prompts.m_answers = {answer};

            const unsigned id = trigger == kNew      ? ID_FILE_NEW
                                : trigger == kOpen   ? ID_FILE_OPEN
                                : trigger == kRecent ? ID_FILE_MRU_FILE1
                                                     : ID_APP_EXIT;
            // The return value is not used, since the twelve passes end differently; the state
            // afterwards tells what happened.
            Frame()->ExecuteCommand(id);

            ASSERT_EQ(m_prompts.m_boxes.size(), 1u);
            EXPECT_EQ(m_prompts.m_boxes[0].text, SavePrompt(kUntitled));
            EXPECT_EQ(m_prompts.m_boxes[0].caption, "lvm5");
            EXPECT_EQ(m_prompts.m_boxes[0].type, unsigned(MB_YESNOCANCEL | MB_ICONEXCLAMATION));
            EXPECT_EQ(QFile::exists(QString::fromStdString(saved)), answer == IDYES);
            const bool goesOn = answer != IDCANCEL;
            if (trigger == kExit) {
                // Exit that goes on leaves no main window, while Cancel must keep it.
                EXPECT_EQ(m_app->m_pMainWnd == nullptr, goesOn);
            } else if (trigger == kNew) {
                EXPECT_EQ(Doc()->IsModified(), !goesOn);
                // The title is the untitled one after all three answers. After Yes the document
                // was saved as saved.lv5 for a moment, and New then took that name away again.
                EXPECT_EQ(Doc()->GetTitle(), kUntitled);
            } else {
                // Only a command that went on shows target. After Cancel the document is still the
                // untitled one.
                EXPECT_EQ(Doc()->GetPathName() == target, goesOn);
            }
            if (!goesOn) {
                EXPECT_TRUE(Doc()->IsModified());
                EXPECT_NE(m_app->m_pMainWnd, nullptr);
            }
            if (trigger == kRecent) {
                EXPECT_EQ(m_app->GetRecentFileList()->Entries().at(0), target)
                    << "a cancelled open keeps its entry";
            }
            EXPECT_EQ(m_prompts.m_nUnexpected, 0);
            End();
            m_app.reset();
        }
    }
}

TEST_F(AppTest, SavePromptNamesTheFileAndYesSavesInPlace) {
    const std::string a = MakeFile("a.lv5", 3);
    ASSERT_TRUE(Start({a}));
    // The document now differs from its file, which holds three points, so the size on disk tells
    // whether the save took place.
    Doc()->m_nDataCount = 1;
    Doc()->SetModifiedFlag(true);
    m_prompts.m_answers = {IDYES};
    ASSERT_TRUE(Frame()->ExecuteCommand(ID_FILE_NEW));
    ASSERT_EQ(m_prompts.m_boxes.size(), 1u);
    EXPECT_EQ(m_prompts.m_boxes[0].text, SavePrompt("a.lv5"));
    EXPECT_TRUE(m_prompts.m_fileRequests.empty()) << "a writable file is saved without a dialog";
    EXPECT_FALSE(Doc()->IsModified());
    // The one point written, then the trailer (no sample name was set).
    EXPECT_EQ(QFileInfo(QString::fromStdString(a)).size(), 48 + 16 * 1 + 21);
}

TEST_F(AppTest, ExitAndSessionEndAskOnlyWhenModified) {
    ASSERT_TRUE(Start());
    EXPECT_TRUE(m_app->OnQueryEndSession());
    EXPECT_TRUE(m_prompts.m_boxes.empty());
    Doc()->SetModifiedFlag(true);
    // The answers are used in order, one for each query: the first is cancelled, the second is
    // answered No.
    m_prompts.m_answers = {IDCANCEL, IDNO};
    EXPECT_FALSE(m_app->OnQueryEndSession()) << "Cancel refuses the end of the session";
    EXPECT_TRUE(m_app->OnQueryEndSession());
    // Two boxes show that the cancelled query left the document modified, so the second query had
    // to ask again.
    EXPECT_EQ(m_prompts.m_boxes.size(), 2u);
}

// Unattended runs answer no save prompt with Yes: the file on disk stays as
// it was, the measurement stays in the document and the program keeps running.
TEST_F(AppTest, UnattendedSavePromptWritesAndDropsNothing) {
    const std::string a = MakeFile("a.lv5", 3);
    ASSERT_TRUE(Start({a}));
    // The bytes are taken before anything changes. If the file could not be read this would be
    // empty, and the comparison at the end would fail.
    const QByteArray before = [&] {
        QFile f(QString::fromStdString(a));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }();
    Doc()->m_nDataCount = 1;
    Doc()->SetModifiedFlag(true);
    CUnattendedPrompts unattended;
    // The unattended prompts are a local object, so the previous ones are put back as soon as the
    // three attempts are over.
    IUserPrompts* previous = SetUserPrompts(&unattended);
    for (unsigned id : {ID_FILE_NEW, ID_APP_EXIT})
        Frame()->ExecuteCommand(id);
    EXPECT_FALSE(m_app->OnQueryEndSession());
    SetUserPrompts(previous);
    EXPECT_NE(m_app->m_pMainWnd, nullptr);
    EXPECT_TRUE(Doc()->IsModified());
    EXPECT_EQ(Doc()->GetPathName(), a);
    QFile f(QString::fromStdString(a));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // A save would have written one point in place of three and made the file 32 bytes shorter, so
    // equal bytes prove that none took place.
    EXPECT_EQ(f.readAll(), before);
}

// Save normally writes to the document's own path without asking. Here that path cannot be written
// or no longer exists, and the command must fall back to the Save As dialog with the old path
// proposed.
TEST_F(AppTest, SaveOfAReadOnlyOrVanishedFileGoesToSaveAs) {
    for (bool vanish : {false, true}) {
        SCOPED_TRACE(vanish ? "vanished" : "read-only");
        const std::string a = MakeFile(vanish ? "gone.lv5" : "ro.lv5");
        ASSERT_TRUE(Start({a}));
        if (vanish)
            QFile::remove(QString::fromStdString(a));
        else
            ::chmod(a.c_str(), 0444);
        Doc()->SetModifiedFlag(true);
        m_prompts.m_fileRequests.clear();
        // An empty optional is a cancelled file dialog.
        m_prompts.m_files = {std::nullopt};
        Frame()->ExecuteCommand(ID_FILE_SAVE);
        ASSERT_EQ(m_prompts.m_fileRequests.size(), 1u);
        EXPECT_EQ(m_prompts.m_fileRequests[0].title, "名前を付けて保存");
        EXPECT_EQ(m_prompts.m_fileRequests[0].initialName, a);
        EXPECT_TRUE(Doc()->IsModified()) << "cancelled: nothing saved";
        EXPECT_EQ(Doc()->GetPathName(), a);
        ::chmod(a.c_str(), 0644);
        // The file's mode is restored above, then the program is ended so that the second case
        // starts with its own file.
        End();
        m_app.reset();
    }
}

TEST_F(AppTest, SaveAsProposesTheTitleCutBeforeUnsafeCharacters) {
    // The proposal is cut at the first space, #, %, ;, slash or backslash, and then gets the
    // extension: "run 1" becomes "run.lv5". A dot does not cut. A title that begins with a space
    // leaves nothing before the cut, so only ".lv5" remains.
    const struct {
        const char* title;
        const char* proposed;
    } cases[] = {
        {"ﾌﾟﾗﾆｸｽ測定", "ﾌﾟﾗﾆｸｽ測定.lv5"},
        {"run 1", "run.lv5"},
        {"a#b", "a.lv5"},
        {"a%b", "a.lv5"},
        {"a;b", "a.lv5"},
        {"a/b", "a.lv5"},
        {"a\\b", "a.lv5"},
        {"x.y", "x.y.lv5"},
        {" lead", ".lv5"},
    };
    ASSERT_TRUE(Start());
    for (const auto& c : cases) {
        Doc()->SetTitle(c.title);
        // Every dialog is cancelled, so the document stays untitled and the next title is proposed
        // in the same way.
        m_prompts.m_files = {std::nullopt};
        Frame()->ExecuteCommand(ID_FILE_SAVE_AS);
        EXPECT_EQ(m_prompts.m_fileRequests.back().initialName, c.proposed) << c.title;
    }
}

// The program holds a.lv5, marked as modified, while one missing file and three broken ones are
// opened. Each attempt must report its error and leave title, path, flag and points alone, and a
// final Save must still reach a.lv5.
TEST_F(AppTest, OpenFailuresShowTheirTextAndLeaveTheDocumentAsItWas) {
    const std::string a = MakeFile("a.lv5", 3);
    const std::string missing = Path("missing.lv5");
    auto write = [this](const std::string& name, const std::string& bytes) {
        const std::string path = Path(name);
        QFile f(QString::fromStdString(path));
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes.data(), static_cast<qint64>(bytes.size()));
        return path;
    };
    std::string whole;
    {
        QFile f(QString::fromStdString(MakeFile("five.lv5", 5)));
        EXPECT_TRUE(f.open(QIODevice::ReadOnly));
        whole = f.readAll().toStdString();
    }
    std::string negative = whole;
    // The first four bytes become all ones, which is -1 when read as a signed 32-bit number.
    negative.replace(0, 4, "\xFF\xFF\xFF\xFF");
    // Three ways to be broken: 10 bytes are less than the 48 that precede the points, the second
    // starts with a negative number, and the last has 48 + 80 - 1 = 127 bytes, one short of the
    // end of its fifth point.
    const std::string broken[] = {write("short.lv5", "0123456789"), write("negative.lv5", negative),
                                  write("cut.lv5", whole.substr(0, 48 + 16 * 5 - 1))};
    ASSERT_TRUE(Start({a}));
    Doc()->SetModifiedFlag(true);

    // The file cannot be opened: its text names it; the document is untouched.
    m_prompts.m_answers = {IDNO};
    EXPECT_EQ(m_app->OpenDocumentFile(missing), nullptr);
    ASSERT_EQ(m_prompts.m_boxes.size(), 2u);
    const auto& box = m_prompts.m_boxes[1];
    EXPECT_NE(box.text.find(missing), std::string::npos) << box.text;
    EXPECT_EQ(box.caption, "lvm5");
    EXPECT_EQ(box.type, unsigned(MB_OK | MB_ICONEXCLAMATION));
    EXPECT_EQ(Doc()->GetPathName(), a);
    EXPECT_EQ(Caption(), "a.lv5 - ");
    EXPECT_TRUE(Doc()->IsModified()) << "the flag returns to what it was";
    EXPECT_EQ(Doc()->m_nDataCount, 3);

    // Reading fails part-way: the message, and the measurement on screen is
    // still the one of a.lv5, modified, so Save writes it there.
    for (const std::string& path : broken) {
        SCOPED_TRACE(path);
        m_prompts.m_boxes.clear();
        m_prompts.m_answers = {IDNO};
        EXPECT_EQ(m_app->OpenDocumentFile(path), nullptr);
        ASSERT_EQ(m_prompts.m_boxes.size(), 2u);
        EXPECT_EQ(m_prompts.m_boxes[1].text, "予期しないﾌｧｲﾙ形式です。");
        EXPECT_EQ(Doc()->GetTitle(), "a.lv5");
        EXPECT_EQ(Doc()->GetPathName(), a);
        EXPECT_TRUE(Doc()->IsModified());
        EXPECT_EQ(Caption(), "a.lv5 - ");
        EXPECT_EQ(Doc()->m_nDataCount, 3);
    }
    // Failed opens must not enter the recent list, so only the file opened at the start is there.
    EXPECT_EQ(m_app->GetRecentFileList()->Entries(), std::vector<std::string>{a});
    // One value is changed so that the file read back below can be told from the one first
    // written.
    Doc()->m_pfHorz[2] = 99.0f;
    m_prompts.m_boxes.clear();
    ASSERT_TRUE(Frame()->ExecuteCommand(ID_FILE_SAVE));
    EXPECT_TRUE(m_prompts.m_boxes.empty());
    EXPECT_TRUE(m_prompts.m_fileRequests.empty()) << "Save asks for no name";
    EXPECT_FALSE(Doc()->IsModified());
    // A separate document reads the file, so the check rests on the bytes saved and not on what
    // the program holds.
    CLvm5Doc saved;
    ASSERT_TRUE(ReadDocumentFile(saved, a).ok);
    ASSERT_EQ(saved.m_nDataCount, 3);
    EXPECT_EQ(saved.m_pfHorz[2], 99.0f);
}

// Opening a fifo for reading can block without a writer, and the two devices deliver bytes without
// end. They have to be refused before any reading starts, or the program would hang.
TEST_F(AppTest, OpenRefusesWhatIsNoStoredFileAndKeepsTheDocument) {
    const std::string a = MakeFile("a.lv5", 3);
    const std::string fifo = Path("fifo.lv5");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // The socket object stays in scope for the whole loop, so its path remains bound while the
    // program tries to open it.
    lvm5::test::BoundSocket socket(Path("socket.lv5"));
    ASSERT_TRUE(socket.Ok());
    ASSERT_TRUE(Start({a}));
    for (const std::string& path :
         {fifo, Path("socket.lv5"), std::string("/dev/zero"), std::string("/dev/urandom")}) {
        SCOPED_TRACE(path);
        m_prompts.m_boxes.clear();
        m_prompts.m_answers = {IDOK};
        EXPECT_EQ(m_app->OpenDocumentFile(path), nullptr);
        // The document is unmodified, so no save prompt precedes the error and one box is all
        // there is.
        ASSERT_EQ(m_prompts.m_boxes.size(), 1u);
        EXPECT_EQ(m_prompts.m_boxes[0].text,
                  FileErrorText(CFileException::notRegularFile, 0, path, false));
        EXPECT_EQ(Doc()->GetPathName(), a);
        EXPECT_EQ(Doc()->m_nDataCount, 3);
        EXPECT_FALSE(Doc()->IsModified());
    }
    EXPECT_EQ(m_app->GetRecentFileList()->Entries(), std::vector<std::string>{a});
}

TEST_F(AppTest, SaveFailureShowsItsTextAndKeepsTheDocument) {
    ASSERT_TRUE(Start());
    Doc()->SetModifiedFlag(true);
    // The folder does not exist, so the file cannot be created and the save fails after the name
    // was chosen.
    const std::string target = Path("no-such-folder/x.lv5");
    m_prompts.m_files = {target};
    Frame()->ExecuteCommand(ID_FILE_SAVE_AS);
    ASSERT_EQ(m_prompts.m_boxes.size(), 1u);
    EXPECT_NE(m_prompts.m_boxes[0].text.find(target), std::string::npos)
        << m_prompts.m_boxes[0].text;
    EXPECT_EQ(m_prompts.m_boxes[0].caption, "lvm5");
    EXPECT_TRUE(Doc()->IsModified());
    // The new name may be taken over only once the file is written. After the failure path,
    // caption and recent list are as before.
    EXPECT_EQ(Doc()->GetPathName(), "");
    EXPECT_EQ(Caption(), "ﾌﾟﾗﾆｸｽ測定 - ");
    EXPECT_TRUE(m_app->GetRecentFileList()->IsEmpty());
}

// A file of zero bytes opens without an error, unlike the 10-byte one among the open failures. The
// document takes its name and keeps the four points it already had.
TEST_F(AppTest, EmptyFileOpensWithoutChangingTheContents) {
    const std::string a = MakeFile("a.lv5", 4);
    const std::string empty = Path("empty.lv5");
    {
        QFile f(QString::fromStdString(empty));
        // Opening for writing is enough to create the file. The block closes it, with nothing in
        // it, before the program starts.
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    ASSERT_TRUE(Start({a}));
    ASSERT_NE(m_app->OpenDocumentFile(empty), nullptr);
    EXPECT_EQ(Caption(), "empty.lv5 - ");
    EXPECT_EQ(Doc()->m_nDataCount, 4);
    EXPECT_FALSE(Doc()->IsModified());
    EXPECT_EQ(m_app->GetRecentFileList()->Entries().at(0), empty);
    EXPECT_TRUE(m_prompts.m_boxes.empty());
}

TEST_F(AppTest, OpeningTheCurrentFileAgainDoesNothing) {
    const std::string a = MakeFile("a.lv5", 3);
    ASSERT_TRUE(Start({a}));
    // The file holds three points and the document now has one, so a second reading would show as
    // a count of 3.
    Doc()->m_nDataCount = 1;
    Doc()->SetModifiedFlag(true);
    // Also through a symbolic link, which stands for the file it names.
    const std::string link = Path("link.lv5");
    ASSERT_TRUE(QFile::link(QString::fromStdString(a), QString::fromStdString(link)));
    // Three spellings of one file: the path itself, a symbolic link to it, and the path in
    // quotation marks.
    for (const std::string& path : {a, link, "\"" + a + "\""}) {
        EXPECT_EQ(m_app->OpenDocumentFile(path), Doc()) << path;
        // Although the document is modified there is no save prompt, since nothing is being
        // replaced.
        EXPECT_TRUE(m_prompts.m_boxes.empty()) << path;
        EXPECT_TRUE(Doc()->IsModified());
        EXPECT_EQ(Doc()->m_nDataCount, 1) << "not read again";
    }
}
